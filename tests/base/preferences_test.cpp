#include "base/app_path.h"
#include "base/preferences.h"
#include "base/preferences_store.h"

#include "support/test_services.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talv;

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        services = std::make_unique<test::FreshServices>(dir.filePath(QStringLiteral("home")));
    }
    void TearDown() override { services.reset(); }

    Preferences loaded() const
    {
        Result<Preferences> result = Preferences::load(path);
        EXPECT_TRUE(result.ok()) << result.error().message.toStdString();
        return std::move(result).value();
    }

    QStringList filesInHome() const
    {
        return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    std::unique_ptr<test::FreshServices> services;
    QString path = dir.filePath(QStringLiteral("home/preferences.json"));
};

} // namespace

TEST_F(PreferencesTest, ValuesSurviveAReload)
{
    Preferences prefs = loaded(); // no file yet: an empty store
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    EXPECT_TRUE(prefs.setValue(QStringLiteral("login_action"), QStringLiteral("1")));
    EXPECT_TRUE(prefs.setValue(QStringLiteral("account"), QStringLiteral("user@example.com")));
    EXPECT_TRUE(prefs.setValue(QStringLiteral("UserLastProxy"), QStringLiteral("香港 01 \"HK\"")));
    EXPECT_TRUE(prefs.setValue(QStringLiteral("login_action"), QStringLiteral("0")));
    EXPECT_TRUE(prefs.setValue(QStringLiteral("empty"), QString()));

    const Preferences again = loaded();
    EXPECT_EQ(again.value(QStringLiteral("login_action")), QStringLiteral("0"));
    EXPECT_EQ(again.value(QStringLiteral("account")), QStringLiteral("user@example.com"));
    EXPECT_EQ(again.value(QStringLiteral("UserLastProxy")), QStringLiteral("香港 01 \"HK\""));
    EXPECT_EQ(again.value(QStringLiteral("empty")), QString());
    EXPECT_EQ(again.value(QStringLiteral("missing")), std::nullopt);

    // The file is one JSON object of texts.
    const QJsonObject onDisk = QJsonDocument::fromJson(test::readFile(path)).object();
    EXPECT_EQ(onDisk.value(QStringLiteral("account")).toString(),
              QStringLiteral("user@example.com"));

    EXPECT_TRUE(prefs.remove(QStringLiteral("account")));
    EXPECT_TRUE(prefs.remove(QStringLiteral("never there")));
    EXPECT_EQ(loaded().value(QStringLiteral("account")), std::nullopt);
    EXPECT_EQ(filesInHome(), QStringList{QStringLiteral("preferences.json")});

    // Storing the value a key holds already leaves the file alone; an empty text is a value too.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    {
        QFile stamped(path);
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamped.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(prefs.setValue(QStringLiteral("login_action"), QStringLiteral("0")));
    EXPECT_TRUE(prefs.setValue(QStringLiteral("empty"), QString()));
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_TRUE(prefs.setValue(QStringLiteral("login_action"), QStringLiteral("1")));
    EXPECT_EQ(loaded().value(QStringLiteral("login_action")), QStringLiteral("1"));
}

TEST_F(PreferencesTest, ProcessStoreLoadsFromTheHomeFolder)
{
    PreferencesStore &store = PreferencesStore::instance();
    ASSERT_TRUE(store.isLoaded());
    EXPECT_EQ(&store, &PreferencesStore::instance());
    ASSERT_TRUE(store.preferences()->setValue(QStringLiteral("login_action"), QStringLiteral("1")));
    EXPECT_EQ(store.preferences()->filePath(), AppPath::preferencesFile());

    PreferencesStore::resetForTesting();
    PreferencesStore &reloaded = PreferencesStore::instance();
    ASSERT_TRUE(reloaded.isLoaded());
    EXPECT_EQ(reloaded.preferences()->value(QStringLiteral("login_action")), QStringLiteral("1"));
}

TEST_F(PreferencesTest, UnreadableFileLoadsNothingAndIsLeftAsItIs)
{
    const QByteArray contents[] = {
        "",
        "{",
        "[]",
        "\"text\"",
        "{\"login_action\":1}",
        "{\"a\":null}",
        "{\"a\":{\"b\":\"c\"}}",
        "\xff\xfe\x00garbage",
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    for (const QByteArray &content : contents) {
        ASSERT_TRUE(test::writeFile(path, content));
        PreferencesStore::resetForTesting();
        PreferencesStore &store = PreferencesStore::instance();
        EXPECT_FALSE(store.isLoaded()) << content.toStdString();
        EXPECT_EQ(store.preferences(), nullptr);
        EXPECT_FALSE(store.loadError().isEmpty());
        EXPECT_EQ(test::readFile(path), content);
    }

    // A folder where the file should be is no store either.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(Preferences::load(path).ok());
}

TEST_F(PreferencesTest, SecretsAreNeverWrittenToTheFile)
{
    Preferences prefs = loaded();
    ASSERT_TRUE(prefs.setValue(QStringLiteral("account"), QStringLiteral("user@example.com")));
    for (const char *entry : {"access_token", "refresh_token", "password"}) {
        EXPECT_FALSE(prefs.setValue(QLatin1String(entry), QStringLiteral("s3cr3t-value")));
        EXPECT_EQ(prefs.value(QLatin1String(entry)), std::nullopt);
    }
    EXPECT_FALSE(test::readFile(path).contains("s3cr3t-value"));
}

TEST_F(PreferencesTest, FailedWriteKeepsTheOldFileAndTheOldValues)
{
    Preferences prefs = loaded();
    ASSERT_TRUE(prefs.setValue(QStringLiteral("UserLastProxy"), QStringLiteral("old node")));
    const QByteArray before = test::readFile(path);

    const QString large(200000, QLatin1Char('x'));
    const auto previous = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    bool written = true;
    {
        test::FileSizeLimit limit(before.size() + 64);
        written = prefs.setValue(QStringLiteral("UserLastProxy"), large);
    }
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(prefs.value(QStringLiteral("UserLastProxy")), QStringLiteral("old node"));
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(filesInHome(), QStringList{QStringLiteral("preferences.json")});

    // Once the disk has room again, writing works as before.
    EXPECT_TRUE(prefs.setValue(QStringLiteral("UserLastProxy"), large));
    EXPECT_EQ(loaded().value(QStringLiteral("UserLastProxy")), large);
}

// A full disk refuses the last bytes of a small file too, which only reach the disk when the
// file is closed: the write still fails and the file keeps every byte it had.
TEST_F(PreferencesTest, AFullDiskNeverEmptiesTheFile)
{
    Preferences prefs = loaded();
    ASSERT_TRUE(prefs.setValue(QStringLiteral("UserLastProxy"), QStringLiteral("old node")));
    const QByteArray before = test::readFile(path);
    ASSERT_FALSE(before.isEmpty());

    for (const rlim_t room : {rlim_t(0), rlim_t(1), rlim_t(before.size() / 2)}) {
        SCOPED_TRACE(room);
        bool written = true;
        {
            test::FileSizeLimit limit(room);
            written = prefs.setValue(QStringLiteral("UserLastProxy"), QStringLiteral("new node"));
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(prefs.value(QStringLiteral("UserLastProxy")), QStringLiteral("old node"));
        EXPECT_EQ(test::readFile(path), before);
        EXPECT_EQ(filesInHome(), QStringList{QStringLiteral("preferences.json")});
    }
    EXPECT_EQ(loaded().value(QStringLiteral("UserLastProxy")), QStringLiteral("old node"));
}

TEST_F(PreferencesTest, ProcessKilledInTheMiddleOfAWriteLeavesTheOldFile)
{
    Preferences prefs = loaded();
    ASSERT_TRUE(prefs.setValue(QStringLiteral("login_action"), QStringLiteral("1")));
    ASSERT_TRUE(prefs.setValue(QStringLiteral("account"), QStringLiteral("user@example.com")));
    const QByteArray before = test::readFile(path);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child is killed by the system (SIGXFSZ) inside the write of the large value.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{static_cast<rlim_t>(before.size() + 64), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        prefs.setValue(QStringLiteral("account"), QString(500000, QLatin1Char('y')));
        _exit(0); // not reached when the write was interrupted
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(test::readFile(path), before);
    Preferences after = loaded();
    EXPECT_EQ(after.value(QStringLiteral("account")), QStringLiteral("user@example.com"));
    EXPECT_TRUE(after.setValue(QStringLiteral("account"), QStringLiteral("next@example.com")));
    EXPECT_EQ(loaded().value(QStringLiteral("account")), QStringLiteral("next@example.com"));
}
