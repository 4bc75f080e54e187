// The exclusive lock on the lock file against a real second process (flock(1)), and the failures
// that are not another instance.

#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

using Outcome = InstanceLock::Outcome;

std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

TEST(InstanceLockTest, TheFirstHolderWinsAndTheFileIsKeptButEmptied)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vantor.lock"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("left by an earlier run");
    }
    auto first = InstanceLock::create();
    EXPECT_EQ(first->acquire(local(file)).outcome, Outcome::acquired);
    EXPECT_EQ(first->acquire(local(file)).outcome, Outcome::acquired); // held already
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // Another holder in this process (its own open file) is refused as well.
    auto second = InstanceLock::create();
    EXPECT_EQ(second->acquire(local(file)).outcome, Outcome::heldElsewhere);

    // Once the holder is gone, the lock is free again; the file stays.
    first.reset();
    EXPECT_EQ(second->acquire(local(file)).outcome, Outcome::acquired);
    EXPECT_TRUE(QFile::exists(file));
}

TEST(InstanceLockTest, ALockHeldByAnotherProcessIsNotTakenAndTheFileIsLeftAlone)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/flock")))
        GTEST_SKIP() << "flock(1) is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Vantor.lock"));
    const QString ready = dir.filePath(QStringLiteral("ready"));
    {
        QFile content(file);
        ASSERT_TRUE(content.open(QIODevice::WriteOnly));
        content.write("pid of the running one");
    }
    QProcess holder;
    // -o: only flock(1) itself holds the lock, not the command it runs.
    holder.start(QStringLiteral("/usr/bin/flock"),
                 {QStringLiteral("-x"), QStringLiteral("-o"), file, QStringLiteral("/bin/sh"),
                  QStringLiteral("-c"), QStringLiteral("touch \"$0\"; sleep 30"), ready});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 10000));

    auto lock = InstanceLock::create();
    const InstanceLock::Result result = lock->acquire(local(file));
    EXPECT_EQ(result.outcome, Outcome::heldElsewhere);
    EXPECT_EQ(QFileInfo(file).size(), qint64(sizeof("pid of the running one") - 1));

    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lock->acquire(local(file)).outcome == Outcome::acquired; }, 5000));
    EXPECT_EQ(lock->acquire(local(file)).outcome, Outcome::acquired);
}

TEST(InstanceLockTest, AFileThatCannotBeOpenedIsAFailureNotAnotherInstance)
{
    QTemporaryDir dir;
    const struct
    {
        const char *what;
        QString path;
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("gone/Vantor.lock"))},
        {"a folder", dir.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const InstanceLock::Result result = InstanceLock::create()->acquire(local(c.path));
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_FALSE(result.error.empty());
    }
}

} // namespace
