// Launch at startup and the URL-scheme handler as desktop entry files in a throw-away
// configuration and data folder.

#include "platform/auto_launch.h"
#include "platform/desktop_entry.h"
#include "platform/url_schemes.h"

#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talv;
using talv::test::readFile;

namespace {

class DesktopEntryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    QString autostartFile() const
    {
        return dir.filePath(QStringLiteral("config/autostart/TalveroApp.desktop"));
    }
    QString handlerFile() const
    {
        return dir.filePath(QStringLiteral("data/applications/talvero-links.desktop"));
    }

    QTemporaryDir dir;
};

TEST(DesktopEntryExecTest, AProgramPathBecomesOneQuotedArgument)
{
    const struct
    {
        const char *path;
        std::optional<QString> exec;
    } cases[] = {
        {"/opt/talvero/TALVERO", QStringLiteral("\"/opt/talvero/TALVERO\"")},
        {"/home/a b/T", QStringLiteral("\"/home/a b/T\"")},
        // Quote, backtick, dollar and backslash are escaped on the Exec line; the backslash of
        // that escape is doubled by the file's own string escape; '%' is doubled.
        {"/x/\"q\"", QStringLiteral("\"/x/\\\\\"q\\\\\"\"")},
        {"/x/$(rm)`id`", QStringLiteral("\"/x/\\\\$(rm)\\\\`id\\\\`\"")},
        {"/x/a\\b", QStringLiteral("\"/x/a\\\\\\\\b\"")},
        {"/x/100%u", QStringLiteral("\"/x/100%%u\"")},
        // A line break would start a key of its own.
        {"/x/a\nExec=/bin/evil", std::nullopt},
        {"/x/a\tb", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DesktopEntry::execArgument(QString::fromUtf8(c.path)), c.exec);
    }
}

TEST_F(DesktopEntryTest, LaunchAtStartupIsAnAutostartEntryForThisProgram)
{
    auto launch = AutoLaunch::create("TalveroApp", "/opt/my apps/TALVERO");
    EXPECT_EQ(launch->isEnabled().value, false);
    EXPECT_TRUE(launch->disable().ok); // nothing to remove
    ASSERT_TRUE(launch->enable().ok);
    EXPECT_EQ(launch->isEnabled().value, true);
    const QString text = QString::fromUtf8(readFile(autostartFile()));
    EXPECT_EQ(DesktopEntry::value(text, QStringLiteral("Exec")),
              QStringLiteral("\"/opt/my apps/TALVERO\""));
    EXPECT_EQ(DesktopEntry::value(text, QStringLiteral("Type")), QStringLiteral("Application"));

    // Switched off by the desktop's own settings: not on, and switched on again it is.
    for (const char *off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(off);
        QString edited = text;
        edited.replace(QStringLiteral("X-GNOME-Autostart-enabled=true"), QString::fromLatin1(off));
        ASSERT_TRUE(test::writeFile(autostartFile(), edited.toUtf8()));
        EXPECT_EQ(launch->isEnabled().value, false);
        ASSERT_TRUE(launch->enable().ok);
        EXPECT_EQ(launch->isEnabled().value, true);
    }

    // The entry of a program that moved is not this one's.
    EXPECT_EQ(AutoLaunch::create("TalveroApp", "/elsewhere/TALVERO")->isEnabled().value, false);
    ASSERT_TRUE(launch->disable().ok);
    EXPECT_FALSE(QFile::exists(autostartFile()));
    EXPECT_EQ(launch->isEnabled().value, false);

    // A path that cannot be written is refused, not written half.
    auto broken = AutoLaunch::create("TalveroApp", "/x/a\nExec=/bin/evil");
    EXPECT_FALSE(broken->enable().ok);
    const FacilityResult<bool> unknown = broken->isEnabled();
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error, "the program path cannot be written on one line");
    EXPECT_FALSE(QFile::exists(autostartFile()));
}

TEST_F(DesktopEntryTest, EachSchemeJoinsOneHandlerEntryOfTheProgram)
{
    auto schemes = UrlSchemes::create();
    for (const char *scheme : {"clash", "clashmeta", "vantor", "clash"})
        ASSERT_TRUE(schemes->add(scheme, "/opt/talvero/TALVERO").ok) << scheme;
    // Registered again from another place: the handler follows the program.
    ASSERT_TRUE(schemes->add("vantor", "/usr/bin/TALVERO").ok);
    const QString text = QString::fromUtf8(readFile(handlerFile()));
    EXPECT_EQ(DesktopEntry::value(text, QStringLiteral("MimeType")),
              QStringLiteral("x-scheme-handler/clash;x-scheme-handler/clashmeta;"
                             "x-scheme-handler/vantor;"));
    EXPECT_EQ(DesktopEntry::value(text, QStringLiteral("Exec")),
              QStringLiteral("\"/usr/bin/TALVERO\" %u"));

    for (const char *bad : {"", "1x", "a/b", "a b", "x\nExec=y"})
        EXPECT_FALSE(schemes->add(bad, "/usr/bin/TALVERO").ok) << bad;
    EXPECT_EQ(QString::fromUtf8(readFile(handlerFile())), text);

    // Several at once join the same entry; each scheme gets its own answer, and a bad one keeps
    // none of the others out.
    const std::vector<FacilityStatus> statuses =
        schemes->addAll({"vantor", "a b", "extra"}, "/usr/bin/TALVERO");
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_TRUE(statuses[0].ok);
    EXPECT_FALSE(statuses[1].ok);
    EXPECT_EQ(statuses[1].error, "not a URL scheme: a b");
    EXPECT_TRUE(statuses[2].ok);
    EXPECT_EQ(
        DesktopEntry::value(QString::fromUtf8(readFile(handlerFile())), QStringLiteral("MimeType")),
        QStringLiteral("x-scheme-handler/clash;x-scheme-handler/clashmeta;"
                       "x-scheme-handler/vantor;x-scheme-handler/extra;"));
    const std::vector<FacilityStatus> unwritable = schemes->addAll({"clash"}, "/usr/bin/a\nb");
    ASSERT_EQ(unwritable.size(), 1u);
    EXPECT_FALSE(unwritable[0].ok);
}

} // namespace

namespace {

// Both ways of writing an entry put the whole text in place, readable by all, without leftovers
// beside it; an entry that already holds the text is not written again.
TEST_F(DesktopEntryTest, AnEntryIsReplacedWholeAndLeftAloneWhenUnchanged)
{
    for (const AtomicFile::Flush flush : {AtomicFile::Flush::toDisk, AtomicFile::Flush::no}) {
        const QString file = dir.filePath(
            QStringLiteral("entries/%1/x.desktop").arg(flush == AtomicFile::Flush::no));
        QString why;
        ASSERT_TRUE(
            DesktopEntry::write(file, QStringLiteral("[Desktop Entry]\nName=A\n"), &why, flush))
            << why.toStdString();
        ASSERT_TRUE(
            DesktopEntry::write(file, QStringLiteral("[Desktop Entry]\nName=B\n"), &why, flush))
            << why.toStdString();
        EXPECT_EQ(readFile(file), QByteArray("[Desktop Entry]\nName=B\n"));
        EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                               QFileDevice::ReadOwner | QFileDevice::WriteOwner),
                  QFileDevice::ReadOther | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files),
                  QStringList{QStringLiteral("x.desktop")});

        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
        QFile stamped(file);
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamped.setFileTime(old, QFileDevice::FileModificationTime));
        stamped.close();
        ASSERT_TRUE(
            DesktopEntry::write(file, QStringLiteral("[Desktop Entry]\nName=B\n"), &why, flush));
        EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }
}

} // namespace
