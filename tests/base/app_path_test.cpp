#include "base/app_path.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talv;

namespace {

// A user whose home is a fresh temporary folder, with no XDG overrides.
class AppPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        AppPath::resetForTesting();
    }
    void TearDown() override
    {
        for (const auto &[name, value, set] : saved) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        AppPath::resetForTesting();
    }

    QString under(const QString &relative) const
    {
        return home.path() + QLatin1Char('/') + relative;
    }

    QTemporaryDir home;
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved;
};

} // namespace

TEST_F(AppPathTest, FoldersFollowTheUsersDataAndDocumentsFolders)
{
    EXPECT_EQ(AppPath::homeFolder(), under(QStringLiteral(".local/share/TALVERO")));
    EXPECT_EQ(AppPath::documentsFolder(), under(QStringLiteral("Documents")));

    // The XDG settings of the user move both.
    AppPath::resetForTesting();
    qputenv("XDG_DATA_HOME", under(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", under(QStringLiteral("config")).toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(under(QStringLiteral("config"))));
    ASSERT_TRUE(test::writeFile(under(QStringLiteral("config/user-dirs.dirs")),
                                "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ(AppPath::homeFolder(), under(QStringLiteral("data/TALVERO")));
    EXPECT_EQ(AppPath::documentsFolder(), under(QStringLiteral("Papers")));
}

TEST_F(AppPathTest, FoldersAreResolvedOnceAndTestsCanFixThem)
{
    const QString first = AppPath::homeFolder();
    qputenv("XDG_DATA_HOME", under(QStringLiteral("elsewhere")).toLocal8Bit());
    EXPECT_EQ(AppPath::homeFolder(), first);

    AppPath::setHomeFolderForTesting(under(QStringLiteral("fixed/home/")));
    AppPath::setDocumentsFolderForTesting(under(QStringLiteral("fixed/docs")));
    EXPECT_EQ(AppPath::homeFolder(), under(QStringLiteral("fixed/home")));
    EXPECT_EQ(AppPath::documentsFolder(), under(QStringLiteral("fixed/docs")));
}

TEST_F(AppPathTest, FilesOfTheHomeFolder)
{
    const QString h = AppPath::homeFolder();
    EXPECT_EQ(AppPath::profilesFolder(), h + QStringLiteral("/profiles"));
    EXPECT_EQ(AppPath::profileFile(QStringLiteral("abc")),
              h + QStringLiteral("/profiles/abc.yaml"));
    EXPECT_EQ(AppPath::profileFile(QStringLiteral("1718000000000")),
              h + QStringLiteral("/profiles/1718000000000.yaml"));
    EXPECT_EQ(AppPath::preferencesFile(), h + QStringLiteral("/preferences.json"));
    EXPECT_EQ(AppPath::lockFile(), h + QStringLiteral("/Vantor.lock"));
    EXPECT_EQ(AppPath::homeFile(QStringLiteral("GeoSite.dat")), h + QStringLiteral("/GeoSite.dat"));

    const QString programs = QCoreApplication::applicationDirPath();
    EXPECT_EQ(AppPath::coreProgram(), programs + QStringLiteral("/TALVEROCore"));
    EXPECT_EQ(AppPath::helperServiceProgram(), programs + QStringLiteral("/TALVEROHelperService"));

    EXPECT_FALSE(QFileInfo::exists(h));
    EXPECT_TRUE(AppPath::ensureHomeFolder());
    EXPECT_TRUE(QFileInfo(h).isDir());
}

TEST_F(AppPathTest, NamesThatWouldLeaveTheirFolderAreRefused)
{
    const QString names[] = {QString(),
                             QStringLiteral("."),
                             QStringLiteral(".."),
                             QStringLiteral("../preferences"),
                             QStringLiteral("a/b"),
                             QStringLiteral("/etc/passwd"),
                             QStringLiteral("..\\..\\x"),
                             QStringLiteral("C:evil"),
                             QString::fromUtf16(u"a\0b", 3)};
    for (const QString &name : names) {
        EXPECT_THROW((void)AppPath::profileFile(name), PathError) << name.toStdString();
        EXPECT_THROW((void)AppPath::homeFile(name), PathError) << name.toStdString();
    }
    // Dots inside a file name are fine; a profile id holds only letters, digits, "-" and "_".
    EXPECT_NO_THROW((void)AppPath::homeFile(QStringLiteral("my..profile")));
    EXPECT_THROW((void)AppPath::profileFile(QStringLiteral("my..profile")), PathError);
    EXPECT_NO_THROW((void)AppPath::profileFile(QStringLiteral("my-profile_2")));
}
