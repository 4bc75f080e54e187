#include "base/debouncer.h"
#include "base/timings.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace talv;
using namespace std::chrono_literals;

namespace {

class DebouncerTest : public ::testing::Test
{
protected:
    void SetUp() override { timings() = Timings::scaled(0.05); }
    void TearDown() override { timings() = Timings(); }

    // Waits until a job under a fresh key with `delay` has run: every job that was due before it
    // has had its chance by then.
    void settle(std::chrono::milliseconds delay)
    {
        bool done = false;
        debouncer.call(
            QStringLiteral("settle"), [&] { done = true; }, delay);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    }

    Debouncer debouncer;
    QStringList ran;
};

} // namespace

TEST_F(DebouncerTest, BurstRunsOnlyTheLastJobOnceAFullDelayAfterIt)
{
    // The default delay, read at call time; long enough against the gaps that a busy machine
    // cannot let an earlier job slip through between two calls.
    timings().debounceDefault = 300ms;
    const auto delay = timings().debounceDefault;
    const auto gap = delay / 10;
    QElapsedTimer sinceLastCall;
    qint64 waited = -1;
    const auto callWith = [&](const QString &name) {
        debouncer.call(DebounceTag::addCheckIpNum, [&, name] {
            ran << name;
            waited = sinceLastCall.elapsed();
        });
    };
    callWith(QStringLiteral("first"));
    QTimer::singleShot(gap, [&] { callWith(QStringLiteral("second")); });
    QTimer::singleShot(gap * 2, [&] {
        callWith(QStringLiteral("third"));
        sinceLastCall.start();
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 5000));
    EXPECT_GE(waited, delay.count() - 1); // timers round to whole milliseconds
    EXPECT_FALSE(debouncer.isPending(DebounceTag::addCheckIpNum));
    settle(delay * 3);
    EXPECT_EQ(ran, QStringList{QStringLiteral("third")});
}

TEST_F(DebouncerTest, KeysAreIndependentAndCancelDropsOnlyItsOwnJob)
{
    const auto pause = timings().renderPauseDelay;
    debouncer.call(
        QStringLiteral("render_pause"), [&] { ran << QStringLiteral("pause"); }, pause);
    debouncer.call(DebounceTag::autoLaunch, [&] { ran << QStringLiteral("autoLaunch"); });
    debouncer.call(DebounceTag::savePreferences, [&] { ran << QStringLiteral("save"); });
    debouncer.cancel(QStringLiteral("render_pause"));
    debouncer.cancel(DebounceTag::savePreferences);
    debouncer.cancel(QStringLiteral("never used"));
    EXPECT_FALSE(debouncer.isPending(QStringLiteral("render_pause")));

    settle(pause * 2);
    EXPECT_EQ(ran, QStringList{QStringLiteral("autoLaunch")});

    // A cancelled key works as usual afterwards.
    debouncer.call(
        QStringLiteral("render_pause"), [&] { ran << QStringLiteral("pause"); }, pause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
    EXPECT_EQ(ran.last(), QStringLiteral("pause"));
}

TEST_F(DebouncerTest, FailingJobIsContainedAndTheKeyStaysUsable)
{
    debouncer.call(DebounceTag::addCheckIpNum, [&] {
        ran << QStringLiteral("throws");
        throw std::runtime_error("boom");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 1; }, 5000));
    EXPECT_FALSE(debouncer.isPending(DebounceTag::addCheckIpNum));

    debouncer.call(DebounceTag::addCheckIpNum, [&] { ran << QStringLiteral("after"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
    EXPECT_EQ(ran.last(), QStringLiteral("after"));
}

TEST_F(DebouncerTest, JobMayCallItsOwnKeyAgain)
{
    int runs = 0;
    std::function<void()> job = [&] {
        if (++runs < 3)
            debouncer.call(DebounceTag::savePreferences, job, 1ms);
    };
    debouncer.call(DebounceTag::savePreferences, job, 1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 3; }, 5000));
    settle(timings().debounceDefault);
    EXPECT_EQ(runs, 3);
}

TEST_F(DebouncerTest, JobOfADestroyedContextIsDropped)
{
    auto *context = new QObject;
    QObject kept;
    debouncer.call(QStringLiteral("gone"), context, [&] { ran << QStringLiteral("gone"); });
    debouncer.call(QStringLiteral("kept"), &kept, [&] { ran << QStringLiteral("kept"); });
    delete context;
    settle(timings().debounceDefault * 2);
    EXPECT_EQ(ran, QStringList{QStringLiteral("kept")});
}
