// The program as the desktop shows it: the launcher entry that scripts/desktop-entry.sh writes
// into a throw-away data folder, and the window and tray icon file that the build places beside
// the program.

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using talv::test::readFile;

namespace {

// The value of `key` in the file's main group, as written.
std::optional<QString> entryValue(const QString &text, const QString &key)
{
    bool mainGroup = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            mainGroup = line == QLatin1String("[Desktop Entry]");
        else if (mainGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return std::nullopt;
}

// The program an Exec line of one quoted argument starts, read as the desktop reads it: the
// value's escapes first, then the quoting of the argument and the doubled '%'.
QString execProgram(const QString &exec)
{
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size())
            ++i;
        value += exec[i];
    }
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) ||
        !value.endsWith(QLatin1Char('"')))
        return QStringLiteral("(not one quoted argument) ") + value;
    QString program;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 2 < value.size())
            ++i;
        else if (value[i] == QLatin1Char('%') && value[i + 1] == QLatin1Char('%'))
            ++i;
        program += value[i];
    }
    return program;
}

class LauncherEntryTest : public testing::Test
{
protected:
    int writeEntry(const QString &program)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral("/bin/bash"),
                     {QStringLiteral(TALV_SOURCE_DIR "/scripts/desktop-entry.sh"), program});
        EXPECT_TRUE(script.waitForFinished(20000));
        return script.exitCode();
    }
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data")); }
    QString entryFile() const
    {
        return dataFolder() + QStringLiteral("/applications/talvero.desktop");
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LauncherEntryTest, NamesTheProgramWithItsIconForMenusAndDocks)
{
    // A folder name with the characters an Exec line must escape.
    const QString folder = m_dir.filePath(QStringLiteral("my apps $HOME \"100%\" `x` back\\slash"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/TALVERO");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALV_PROGRAM), program));

    ASSERT_EQ(writeEntry(program), 0);
    const QString entry = QString::fromUtf8(readFile(entryFile()));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Name")), QStringLiteral("TALVERO"));
    EXPECT_EQ(execProgram(entryValue(entry, QStringLiteral("Exec")).value_or(QString())), program);
    // The file's name is the one the program gives its windows; the icon is one of the user's
    // icon theme, drawn from the program's own drawing.
    EXPECT_EQ(QFileInfo(entryFile()).completeBaseName(), QStringLiteral("talvero"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Icon")), QStringLiteral("talvero"));
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("/icons/hicolor/scalable/apps/talvero.svg")),
              readFile(QStringLiteral(TALV_SOURCE_DIR "/assets/icon/talvero.svg")));

    // Written again, the entry stays the same and nothing else is left in the folder.
    ASSERT_EQ(writeEntry(program), 0);
    EXPECT_EQ(QString::fromUtf8(readFile(entryFile())), entry);
    EXPECT_EQ(
        QDir(dataFolder() + QStringLiteral("/applications")).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("talvero.desktop")});
}

TEST_F(LauncherEntryTest, WritesNothingForAProgramItCannotName)
{
    const QString lineBreak = m_dir.filePath(QStringLiteral("two\nlines"));
    ASSERT_TRUE(QDir().mkpath(lineBreak));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALV_PROGRAM), lineBreak + QStringLiteral("/TALVERO")));
    for (const QString &program : QStringList{QStringLiteral("bin/TALVERO"),
                                              m_dir.filePath(QStringLiteral("missing/TALVERO")),
                                              lineBreak + QStringLiteral("/TALVERO")}) {
        EXPECT_NE(writeEntry(program), 0) << program.toStdString();
        EXPECT_FALSE(QFileInfo::exists(entryFile())) << program.toStdString();
    }
}

// The window and the tray take their icon from this file; without it they show the built-in
// stand-in.
TEST(ShippedIconFile, LiesWhereTheWindowLooksForIt)
{
    const QString file = QFileInfo(QStringLiteral(TALV_PROGRAM))
                             .dir()
                             .filePath(QStringLiteral("data/assets/assets/images/icon.ico"));
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QImageReader reader(file);
    const QImage icon = reader.read();
    ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(readFile(file), readFile(QStringLiteral(TALV_SOURCE_DIR "/src/runner/talvero.ico")));
}
