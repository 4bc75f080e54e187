#include "base/app_path.h"
#include "core_bridge/geo_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

const QStringList geoNames = {QStringLiteral("geoip.metadb"), QStringLiteral("GeoIP.dat"),
                              QStringLiteral("GeoSite.dat"), QStringLiteral("ASN.mmdb")};

class GeoFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath(QStringLiteral("a/b/home"));
        AppPath::setHomeFolderForTesting(home);
        GeoFiles::setExitHook([this](int code) { exitCodes.append(code); });
    }
    void TearDown() override
    {
        GeoFiles::setExitHook([](int code) { std::exit(code); });
        AppPath::resetForTesting();
    }

    QTemporaryDir dir;
    QString home;
    QList<int> exitCodes;
};

} // namespace

TEST_F(GeoFilesTest, CopiesTheBundledFilesOnlyWhenMissing)
{
    // The bundled copies are the repository's assets.
    for (const QString &name : geoNames) {
        EXPECT_EQ(readFile(QStringLiteral(":/assets/data/") + name),
                  readFile(sourcePath(QStringLiteral("assets/data/") + name)))
            << name.toStdString();
        EXPECT_FALSE(readFile(QStringLiteral(":/assets/data/") + name).isEmpty());
    }

    // The home folder is made with its parents; one file is there already and stays as it is.
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/GeoSite.dat"), "user's newer database"));
    EXPECT_TRUE(initGeoFiles());
    EXPECT_TRUE(exitCodes.isEmpty());
    for (const QString &name : geoNames) {
        const QByteArray expected = name == QLatin1String("GeoSite.dat")
                                        ? QByteArray("user's newer database")
                                        : readFile(QStringLiteral(":/assets/data/") + name);
        EXPECT_EQ(readFile(home + QLatin1Char('/') + name), expected) << name.toStdString();
    }

    // With all four present, nothing is written.
    const Result<QStringList> again = GeoFiles::copyMissing(QStringLiteral(":/assets/data"), home);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->isEmpty());

    QDir().rmpath(home);
    QDir(dir.filePath(QStringLiteral("a"))).removeRecursively();
    const Result<QStringList> fresh = GeoFiles::copyMissing(QStringLiteral(":/assets/data"), home);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(*fresh, geoNames);
    EXPECT_EQ(QDir(home).entryList(QDir::Files, QDir::Name),
              (QStringList{"ASN.mmdb", "GeoIP.dat", "GeoSite.dat", "geoip.metadb"}));
}

TEST_F(GeoFilesTest, ACopyThatFailsEndsTheProcessWithCodeZero)
{
    // A source without the third file: the first two are copied whole, then the process ends.
    const QString source = dir.filePath(QStringLiteral("assets"));
    ASSERT_TRUE(QDir().mkpath(source));
    for (const QString &name : {QStringLiteral("geoip.metadb"), QStringLiteral("GeoIP.dat")})
        ASSERT_TRUE(writeFile(source + QLatin1Char('/') + name, "data of " + name.toUtf8()));
    EXPECT_FALSE(initGeoFiles(source));
    EXPECT_EQ(exitCodes, QList<int>{0});
    EXPECT_EQ(QDir(home).entryList(QDir::Files, QDir::Name),
              (QStringList{"GeoIP.dat", "geoip.metadb"}));

    // A home folder that cannot be made (a file holds its name).
    exitCodes.clear();
    QDir(dir.filePath(QStringLiteral("a"))).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("a/b"))));
    ASSERT_TRUE(writeFile(home, "not a folder"));
    EXPECT_FALSE(initGeoFiles());
    EXPECT_EQ(exitCodes, QList<int>{0});
}
