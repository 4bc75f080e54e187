#include "platform/atomic_file.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talv;

namespace {

constexpr QFileDevice::Permissions ownerRights = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions sharedRights =
    ownerRights | QFileDevice::ReadGroup | QFileDevice::ReadOther;

QFileDevice::Permissions rightsOf(const QString &file)
{
    // The user-class bits mirror the owner's for the owner; only the Unix bits are compared.
    return QFile::permissions(file) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

class AtomicFileTest : public ::testing::TestWithParam<AtomicFile::Flush>
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    [[nodiscard]] QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
};

} // namespace

// Flushed or not, the new bytes replace the old whole, nothing is left beside the file, and the
// file has the rights asked for: an existing file keeps its own, an owner-only one gets 0600.
TEST_P(AtomicFileTest, ReplacesTheFileWholeWithTheRightsAskedFor)
{
    const QString file = dir.filePath(QStringLiteral("prefs.json"));

    ASSERT_TRUE(
        AtomicFile::write(file, QByteArray(4096, 'z'), AtomicFile::Access::usual, GetParam()).ok());
    EXPECT_EQ(rightsOf(file), sharedRights);

    ASSERT_TRUE(QFile::setPermissions(file, ownerRights | QFileDevice::ReadGroup));
    ASSERT_TRUE(AtomicFile::write(file, "short", AtomicFile::Access::usual, GetParam()).ok());
    EXPECT_EQ(test::readFile(file), QByteArray("short"));
    EXPECT_EQ(rightsOf(file), ownerRights | QFileDevice::ReadGroup);

    ASSERT_TRUE(
        AtomicFile::write(file, "secret-free", AtomicFile::Access::ownerOnly, GetParam()).ok());
    EXPECT_EQ(rightsOf(file), ownerRights);
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("prefs.json")});
}

// A write that cannot finish (the disk is full) leaves the old file as it was and no temporary
// file beside it, and says why.
TEST_P(AtomicFileTest, AFailedWriteKeepsTheOldFile)
{
    const QString file = dir.filePath(QStringLiteral("app_log.txt"));
    ASSERT_TRUE(test::writeFile(file, "old run"));

    Result<> written = succeeded();
    {
        test::FileSizeLimit full(0);
        written = AtomicFile::write(file, "new run", AtomicFile::Access::usual, GetParam());
    }
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.contains(file));
    EXPECT_EQ(test::readFile(file), QByteArray("old run"));
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("app_log.txt")});

    // A folder that does not exist is no place for the temporary file either.
    EXPECT_FALSE(AtomicFile::write(dir.filePath(QStringLiteral("missing/x")), "x",
                                   AtomicFile::Access::usual, GetParam())
                     .ok());
}

INSTANTIATE_TEST_SUITE_P(BothFlushes, AtomicFileTest,
                         ::testing::Values(AtomicFile::Flush::toDisk, AtomicFile::Flush::no),
                         [](const ::testing::TestParamInfo<AtomicFile::Flush> &info) {
                             return info.param == AtomicFile::Flush::toDisk ? "Flushed"
                                                                            : "Unflushed";
                         });
