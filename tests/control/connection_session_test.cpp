// The connection session against the stand-in core: the status it shows is the run state whoever
// started it, a stop drops a pending start, a follower sees it from the start, and a start that
// fails says why once.

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "records/live_state.h"
#include "service_api/account_state.h"
#include "service_api/overlay_requests.h"
#include "support/controller_stack.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace talv;

namespace {

class ConnectionSessionTest : public testing::Test, protected talv::test::ControllerStack
{
protected:
    void SetUp() override
    {
        timings() = Timings::scaled(0.05);
        // A core request that times out fails a start: a loaded machine must not make one.
        timings().coreRequestTimeout = std::chrono::milliseconds(5000);
        AccountState::instance().reset();
        VpnPackageInfo plan;
        plan.planClass = 1;
        AccountState::instance().setVpnPackageInfo(plan);
        QObject::connect(&OverlayRequests::instance(), &OverlayRequests::toastRequested, &receiver,
                         [this](const QString &text) { toasts.append(text); });
    }
    void TearDown() override
    {
        dropController();
        AccountState::instance().reset();
        timings() = Timings();
    }

    // The session of a freshly built controller, its steps and statuses recorded.
    ConnectionSession &watchedSession()
    {
        ConnectionSession &session = state->session();
        session.setFormSteps({.beforeStart = [this](AppController &) { steps.append("start"); },
                              .beforeStop =
                                  [this](AppController &, std::function<void()> next) {
                                      steps.append("stop");
                                      next();
                                  }});
        QObject::connect(&session, &ConnectionSession::statusChanged, &receiver,
                         [this](SDConnectStatus status) { statuses.append(status); });
        return session;
    }

    QObject receiver;
    QStringList toasts;
    QStringList steps;
    QList<SDConnectStatus> statuses;
};

TEST_F(ConnectionSessionTest, TheStatusIsTheRunStateWhoeverStartedIt)
{
    buildController();
    ConnectionSession &session = watchedSession();
    EXPECT_EQ(session.status(), SDConnectStatus::wait);

    const struct
    {
        const char *what;
        std::function<void()> start;
    } starters[] = {
        {"hot key", [this] { controller->toggleStart(); }},
        {"start-up restore",
         [this] {
             AppSetting setting = config.appSetting();
             setting.autoRun = true;
             config.setAppSetting(setting);
             controller->restoreStatus();
         }},
        {"connect press", [&session] { session.press(); }},
    };
    for (const auto &s : starters) {
        SCOPED_TRACE(s.what);
        statuses.clear();
        s.start();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session.status() == SDConnectStatus::connected; }, 10000));
        EXPECT_EQ(statuses.last(), SDConnectStatus::connected);

        // The next press stops it, whoever started it.
        session.press();
        EXPECT_EQ(session.status(), SDConnectStatus::wait);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->startTime().has_value(); }, 10000));
        EXPECT_EQ(session.status(), SDConnectStatus::wait);
        EXPECT_EQ(statuses.last(), SDConnectStatus::wait);
        EXPECT_EQ(steps.last(), QStringLiteral("stop"));
    }
    AppSetting setting = config.appSetting();
    setting.autoRun = false;
    config.setAppSetting(setting);
}

TEST_F(ConnectionSessionTest, AStopWhileTheStartWaitsDropsIt)
{
    buildController();
    timings().connectDelay = std::chrono::milliseconds(300);
    ConnectionSession &session = watchedSession();
    session.press();
    EXPECT_EQ(steps, QStringList({"start"}));
    EXPECT_EQ(session.status(), SDConnectStatus::connecting);
    session.press();
    EXPECT_EQ(session.status(), SDConnectStatus::wait);
    // Well past the delay: nothing starts (a check that nothing happens).
    QTest::qWait(int(timings().connectDelay.count()) * 3);
    EXPECT_FALSE(state->startTime().has_value());
    EXPECT_EQ(statuses,
              QList<SDConnectStatus>({SDConnectStatus::connecting, SDConnectStatus::wait}));
    EXPECT_EQ(steps, QStringList({"start", "stop"}));
}

TEST_F(ConnectionSessionTest, AFollowerShowsTheStatusAtOnceAndUntilItGoes)
{
    buildController();
    timings().connectDelay = std::chrono::milliseconds(300);
    ConnectionSession &session = state->session();
    session.setFormSteps({});
    QList<SDConnectStatus> shown;
    auto follower = std::make_unique<QObject>();
    session.follow(follower.get(), [&shown](SDConnectStatus status) { shown.append(status); });
    EXPECT_EQ(shown, QList<SDConnectStatus>({SDConnectStatus::wait}));
    session.press();
    EXPECT_EQ(shown, QList<SDConnectStatus>({SDConnectStatus::wait, SDConnectStatus::connecting}));
    // Gone: the stop is no longer shown to it.
    follower.reset();
    session.press();
    EXPECT_EQ(session.status(), SDConnectStatus::wait);
    EXPECT_EQ(shown, QList<SDConnectStatus>({SDConnectStatus::wait, SDConnectStatus::connecting}));
}

TEST_F(ConnectionSessionTest, AFailedStartSaysWhyOnceAndUndoesTheFormStep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString refusing = dir.filePath(QStringLiteral("refusing.json"));
    ASSERT_TRUE(
        talv::test::writeFile(refusing, R"({"methods": {"startListener": {"data": false}}})"));
    qputenv("TALV_CORE_SCRIPT", refusing.toLocal8Bit());
    buildController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().isConnected(); }, 15000));
    qunsetenv("TALV_CORE_SCRIPT");

    ConnectionSession &session = watchedSession();
    for (int press = 1; press <= 2; ++press) {
        session.press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 2 * press; }, 10000));
        EXPECT_EQ(statuses.mid(2 * (press - 1)),
                  QList<SDConnectStatus>({SDConnectStatus::connecting, SDConnectStatus::wait}));
        // One toast per failed press, with the reason; the form's start step undone.
        EXPECT_EQ(toasts.size(), press);
        EXPECT_EQ(toasts.last(),
                  QStringLiteral("连接失败：The proxy port 7790 could not be opened; "
                                 "another program may be using it."));
        EXPECT_EQ(steps.last(), QStringLiteral("stop"));
        EXPECT_FALSE(state->startTime().has_value());
    }
    // Well past the delay: nothing more is said (a check that nothing happens).
    QTest::qWait(int(timings().connectDelay.count()) * 3);
    EXPECT_EQ(toasts.size(), 2);
}

} // namespace
