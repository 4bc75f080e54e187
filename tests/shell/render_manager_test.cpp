// Pausing the window's frames: after the delay, cancelled by a resume, never while the window is in
// use, and the log lines of each real change.

#include "base/debouncer.h"
#include "base/timings.h"
#include "shell/render_manager.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

QStringList *capturedLines = nullptr;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLines && message.startsWith(QLatin1String("[App] ")))
        *capturedLines << message;
}

class RenderManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        timings() = Timings::scaled(0.01); // a 50 ms pause delay
        capturedLines = &lines;
        previous = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        capturedLines = nullptr;
        timings() = Timings();
    }
    // Waits well past the pause delay, for checks that nothing (more) happens.
    static void waitPastDelay() { QTest::qWait(int(timings().renderPauseDelay.count()) * 4); }

    RenderManager::Frames frames()
    {
        return {[this] { events << QStringLiteral("stop"); },
                [this] { events << QStringLiteral("restart"); }, [this] { return inUse; }};
    }

    Debouncer debouncer;
    QStringList lines;
    QStringList events;
    bool inUse = false;
    QtMessageHandler previous = nullptr;
};

TEST_F(RenderManagerTest, APauseComesAfterTheDelayAndAResumeUndoesItOnce)
{
    RenderManager render(debouncer, frames());
    render.schedulePause();
    EXPECT_FALSE(render.paused());
    EXPECT_TRUE(QTest::qWaitFor([&] { return render.paused(); }, 2000));
    render.schedulePause();
    waitPastDelay();
    render.resume();
    render.resume(); // a second resume without a pause between does nothing
    EXPECT_EQ(events, (QStringList{"stop", "restart"}));
    EXPECT_EQ(lines, (QStringList{"[App] pause", "[App] resume"}));
}

TEST_F(RenderManagerTest, AResumeWithinTheDelayCancelsThePauseSilently)
{
    RenderManager render(debouncer, frames());
    render.schedulePause();
    render.schedulePause(); // replaces the first
    EXPECT_TRUE(render.pausePending());
    render.resume();
    EXPECT_FALSE(render.pausePending());
    waitPastDelay();
    EXPECT_FALSE(render.paused());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(RenderManagerTest, AWindowInUseWhenThePauseComesDueKeepsDrawing)
{
    RenderManager render(debouncer, frames());
    inUse = true;
    render.schedulePause();
    waitPastDelay();
    EXPECT_FALSE(render.pausePending());
    EXPECT_FALSE(render.paused());
    EXPECT_TRUE(lines.isEmpty());
    // Once out of use, the next schedule pauses.
    inUse = false;
    render.schedulePause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return render.paused(); }, 2000));
}

} // namespace
