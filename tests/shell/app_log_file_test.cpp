#include "base/app_path.h"
#include "shell/app_log_file.h"

#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talv;

namespace {

class AppLogFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { AppPath::resetForTesting(); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(AppLogFileTest, EachStartLeavesOnlyTheHeader)
{
    const QString documents = dir.filePath(QStringLiteral("Documents")); // not there yet
    AppPath::setDocumentsFolderForTesting(documents);
    const QString file = documents + QStringLiteral("/app_log.txt");

    const Result<QString> first = initAppLog();
    ASSERT_TRUE(first.ok()) << first.error().message.toStdString();
    EXPECT_EQ(*first, file);
    EXPECT_EQ(test::readFile(file), QByteArray("VANTOR log"));

    // A longer file of an earlier run is replaced, not appended to.
    ASSERT_TRUE(test::writeFile(file, QByteArray(4096, 'z') + "\nold run\n"));
    ASSERT_TRUE(initAppLog().ok());
    EXPECT_EQ(test::readFile(file), QByteArray("VANTOR log"));
}

TEST_F(AppLogFileTest, UnwritableLogFailsStartUp)
{
    // The documents "folder" is a plain file: no log file can be made under it.
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(test::writeFile(notAFolder, "x"));
    AppPath::setDocumentsFolderForTesting(notAFolder);

    AppLogFile log;
    EXPECT_FALSE(log.init());
    EXPECT_FALSE(log.errorString().isEmpty());
    EXPECT_FALSE(initAppLog().ok());
    EXPECT_EQ(test::readFile(notAFolder), QByteArray("x"));
}

TEST_F(AppLogFileTest, AFullDiskFailsStartUpAndKeepsTheOldLog)
{
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    AppPath::setDocumentsFolderForTesting(documents);
    const QString file = documents + QStringLiteral("/app_log.txt");
    ASSERT_TRUE(initAppLog().ok());
    ASSERT_TRUE(test::writeFile(file, "old run"));

    Result<QString> started = Result<QString>::failure(QString());
    {
        test::FileSizeLimit full(0);
        started = initAppLog();
    }
    EXPECT_FALSE(started.ok());
    EXPECT_EQ(test::readFile(file), QByteArray("old run"));
}
