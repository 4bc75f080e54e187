// The program TALVERO: it loads data/app.so beside its own executable, hands the entry its
// arguments without the program name and exits with the entry's code; it exits with 1 and says
// why when the library or its entry cannot be loaded.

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

    RunResult run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALV_FAKE_APP_OUT"), outFile());
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        return RunResult{process.exitCode(),
                         QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QString outFile() const { return m_dir.filePath(QStringLiteral("args.txt")); }

    QTemporaryDir m_dir;
};

TEST_F(RunnerTest, PassesTheArgumentsWithoutTheProgramNameAndExitsWithTheEntrysCode)
{
    const QString program = install(QStringLiteral(TALV_FAKE_APP));
    const RunResult result =
        run(program, {QStringLiteral("--one"), QStringLiteral("two words"), QStringLiteral("")});
    EXPECT_EQ(result.exitCode, 7);
    const QByteArray lines = talv::test::readFile(outFile());
    EXPECT_EQ(lines, QByteArray("--one\ntwo words\n\n"));

    const RunResult none = run(program, {});
    EXPECT_EQ(none.exitCode, 7);
    EXPECT_TRUE(talv::test::readFile(outFile()).isEmpty());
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
        const char *message;
    };
    const Case cases[] = {
        {"no library", QString(), "cannot load the application"},
        {"not a library", QStringLiteral(TALV_PROGRAM_SOURCE), "cannot load the application"},
        {"no entry", QStringLiteral(TALV_FAKE_NOENTRY), "has no entry talv_app_main"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        const RunResult result = run(install(c.library), {});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.errorText.contains(QLatin1String(c.message)))
            << qPrintable(result.errorText);
        EXPECT_FALSE(QFile::exists(outFile()));
    }
}

} // namespace
