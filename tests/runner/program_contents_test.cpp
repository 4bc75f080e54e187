// The program a user runs carries no test code: its application library neither holds the test
// driver nor needs the test library. The tests' build of the program holds both (so that the
// marks looked for are the right ones).

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray readLibrary(const char *path)
{
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

TEST(ProgramContentsTest, TheShippedLibraryHasNoTestDriverAndNeedsNoTestLibrary)
{
    const QByteArray shipped = readLibrary(TALV_APP_LIBRARY);
    const QByteArray tested = readLibrary(TALV_TEST_APP_LIBRARY);
    ASSERT_FALSE(shipped.isEmpty());
    const QByteArray marks[] = {"libQt6Test.so", "TALV_TEST_DRIVER", "TestDriver"};
    for (const QByteArray &mark : marks) {
        EXPECT_FALSE(shipped.contains(mark)) << mark.constData();
        EXPECT_TRUE(tested.contains(mark)) << mark.constData();
    }
}

} // namespace
