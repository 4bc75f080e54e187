// The program TALVERO on Linux: it loads data/app.so beside its own executable, starts the engine
// of its table with the arguments without the program name, makes the view controller, registers
// the plugins in order, runs the engine's loop and exits with its code; it exits with 1 and says
// why when the library, its table, the engine or the view cannot be had.

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RunResult
{
    int exitCode = -1;
    QString errorText;
};

class RunnerTest : public testing::Test
{
protected:
    // A copy of the program in a fresh folder, with `library` (if any) as data/app.so.
    QString install(const QString &library)
    {
        const QString program = m_dir.filePath(QStringLiteral("TALVERO"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TALV_PROGRAM), program));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        if (!library.isEmpty()) {
            EXPECT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("data")));
            EXPECT_TRUE(QFile::copy(library, m_dir.filePath(QStringLiteral("data/app.so"))));
        }
        return program;
    }

    RunResult run(const QString &program, const QStringList &arguments, const QString &fail = {})
    {
        QFile::remove(outFile());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALV_FAKE_APP_OUT"), outFile());
        if (!fail.isEmpty())
            environment.insert(QStringLiteral("TALV_FAKE_APP_FAIL"), fail);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        return RunResult{process.exitCode(),
                         QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QString outFile() const { return m_dir.filePath(QStringLiteral("journal.txt")); }

    QTemporaryDir m_dir;
};

TEST_F(RunnerTest, StartsTheEngineWithTheArgumentsRegistersThePluginsInOrderAndRunsItsLoop)
{
    const QString program = install(QStringLiteral(TALV_FAKE_APP));
    const RunResult result = run(program, {QStringLiteral("--one"), QStringLiteral("two words"),
                                           QStringLiteral(""), QStringLiteral("\u00fcber")});
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(talv::test::readFile(outFile()),
              QByteArray("engine data/assets data/icudtl.dat data/app.so entry=\n"
                         "argument --one\n"
                         "argument two words\n"
                         "argument \n"
                         "argument \xc3\xbc"
                         "ber\n"
                         "controller 0x0\n"
                         "plugin app_links\n"
                         "plugin audio_player\n"
                         "plugin connectivity\n"
                         "plugin file_selector\n"
                         "plugin hot_keys\n"
                         "plugin permissions\n"
                         "plugin system_proxy\n"
                         "plugin screen_info\n"
                         "plugin tray\n"
                         "plugin url_launcher\n"
                         "plugin window_ext\n"
                         "plugin window_manager\n"
                         "plugin single_instance\n"
                         "run\n"
                         "controller destroyed\n"));

    // No arguments: none reach the engine, not even the program name.
    EXPECT_EQ(run(program, {}).exitCode, 7);
    EXPECT_FALSE(talv::test::readFile(outFile()).contains("argument"));
}

TEST_F(RunnerTest, FindsTheLibraryBesideTheProgramNotInTheWorkingFolder)
{
    const QString program = install(QStringLiteral(TALV_FAKE_APP));
    QProcess process;
    process.setWorkingDirectory(QDir::rootPath());
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 7);
}

TEST_F(RunnerTest, ExitsWithOneAndSaysWhyWhenTheApplicationCannotBeLoaded)
{
    struct Case
    {
        const char *name;
        QString library;
        QString fail;
        const char *message;
    };
    const Case cases[] = {
        {"no library", QString(), {}, "cannot load the application"},
        {"not a library", QStringLiteral(TALV_PROGRAM_SOURCE), {}, "cannot load the application"},
        {"no entry", QStringLiteral(TALV_FAKE_NOENTRY), {}, "has no entry talv_engine_api"},
        {"other version", QStringLiteral(TALV_FAKE_APP), QStringLiteral("version"),
         "speaks another engine version"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        const RunResult result = run(install(c.library), {}, c.fail);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errorText.contains(QLatin1String(c.message)))
            << qPrintable(result.errorText);
        EXPECT_FALSE(QFile::exists(outFile()));
    }
}

TEST_F(RunnerTest, ExitsWithOneWithoutRegisteringPluginsWhenTheEngineOrItsViewCannotBeMade)
{
    struct Case
    {
        const char *fail;
        const char *message;
        const char *released;
    };
    const Case cases[] = {
        {"engine", "Failed to create view controller.\n", nullptr},
        // The engine no controller took over is released by the program.
        {"controller", "Failed to create view controller.\n", "engine destroyed"},
        {"view", "", "controller destroyed"},
    };
    const QString program = install(QStringLiteral(TALV_FAKE_APP));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fail);
        const RunResult result = run(program, {}, QLatin1String(c.fail));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errorText, QLatin1String(c.message));
        const QByteArray journal = talv::test::readFile(outFile());
        EXPECT_FALSE(journal.contains("plugin")) << journal.constData();
        EXPECT_FALSE(journal.contains("run")) << journal.constData();
        if (c.released) {
            EXPECT_TRUE(journal.contains(c.released)) << journal.constData();
        }
    }
}

} // namespace
