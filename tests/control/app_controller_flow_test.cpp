// The application controller against the stand-in core: the run state, its live data and the
// connect flow's plan check.

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "control/ui_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/method_channel.h"
#include "core_bridge/system_proxy_host.h"
#include "core_bridge/system_proxy_manager.h"
#include "core_bridge/system_proxy_plugin.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "service_api/account_state.h"
#include "service_api/deployment_settings.h"
#include "support/controller_stack.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

// The screens' kit as the flow sees it: what it was asked to show.
class RecordingUi final : public UiServices
{
public:
    void showConfirmDialog(const QString &, const QString &,
                           std::function<void(std::optional<bool>)> answer) override
    {
        answer(std::nullopt);
    }
    void showToast(const QString &) override {}
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return browserAnswers;
    }
    QString message(const QString &english, const QString &) const override { return english; }
    QList<QUrl> opened;
    bool browserAnswers = true;
};

class AppControllerFlowTest : public testing::Test, protected talv::test::ControllerStack
{
protected:
    void SetUp() override
    {
        timings() = Timings::scaled(0.05);
        // A core request that times out fails a start: a loaded machine must not make one.
        timings().coreRequestTimeout = std::chrono::milliseconds(5000);
        buildController();
    }
    void TearDown() override
    {
        dropController();
        timings() = Timings();
    }

    Result<> updateStatus(bool start)
    {
        std::optional<Result<>> result;
        controller->updateStatus(start, [&](const Result<> &status) { result = status; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(failed(QStringLiteral("no answer")));
    }
};

TEST_F(AppControllerFlowTest, StartCountsTheRunTimeAndCollectsTrafficUntilTheStop)
{
    ASSERT_TRUE(updateStatus(true).ok());
    EXPECT_TRUE(state->startTime().has_value());
    // The first pass finds no start time; the next one sets the run time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return live.runTime().has_value(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !live.traffics().isEmpty(); }, 5000));
    EXPECT_TRUE(state->updateTimerPending());

    ASSERT_TRUE(updateStatus(false).ok());
    EXPECT_FALSE(live.runTime().has_value());
    EXPECT_TRUE(live.traffics().isEmpty());
    EXPECT_EQ(live.totalTraffic().up.value, 0);
    EXPECT_EQ(live.totalTraffic().down.value, 0);
    EXPECT_FALSE(state->updateTimerPending());
    EXPECT_FALSE(state->startTime().has_value());
}

TEST_F(AppControllerFlowTest, StopClearsTheLiveDataEvenWhenNothingRan)
{
    live.addTraffic(Traffic::create());
    live.setRunTime(1234);
    ASSERT_TRUE(updateStatus(false).ok());
    EXPECT_FALSE(live.runTime().has_value());
    EXPECT_TRUE(live.traffics().isEmpty());
}

TEST_F(AppControllerFlowTest, RestoreWithoutAutoRunStopsAndBumpsTheCounterOnce)
{
    std::optional<Result<>> result;
    controller->restoreStatus([&](const Result<> &status) { result = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(live.runTime().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return appState.checkIpNum() == 1; }, 2000));
    // Well past the delay: no second bump (a check that nothing happens).
    QTest::qWait(int(timings().debounceDefault.count()) * 3);
    EXPECT_EQ(appState.checkIpNum(), 1); // the stop's bump and the restore's fold into one
}

TEST_F(AppControllerFlowTest, ConnectWithoutAnActivePlanOpensTheWebsiteOnly)
{
    auto ui = std::make_shared<RecordingUi>();
    UiServices::install(ui);
    AccountState::instance().reset();
    QList<SDConnectStatus> statuses;
    bool beforeStartRan = false;
    ConnectionSession &session = state->session();
    session.setFormSteps({.beforeStart = [&](AppController &) { beforeStartRan = true; }});
    QObject receiver;
    QObject::connect(&session, &ConnectionSession::statusChanged, &receiver,
                     [&](SDConnectStatus status) { statuses.append(status); });
    session.start();
    // Well past the delay: nothing starts (a check that nothing happens).
    QTest::qWait(int(timings().connectDelay.count()) * 3);
    ASSERT_EQ(ui->opened.size(), 1);
    EXPECT_EQ(ui->opened.first().toString(), deploymentSettings().websiteUrl());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(beforeStartRan);
    EXPECT_FALSE(live.runTime().has_value());
    UiServices::install(nullptr);
}

TEST_F(AppControllerFlowTest, ConnectRunsTheStepAtOnceAndStartsOnlyAfterTheDelay)
{
    AccountState::instance().reset();
    VpnPackageInfo plan;
    plan.planClass = 1;
    AccountState::instance().setVpnPackageInfo(plan);
    GlobalState::instance().setAppController(controller.get());
    timings().connectDelay = std::chrono::milliseconds(400);

    QList<SDConnectStatus> statuses;
    bool beforeStartRan = false;
    QElapsedTimer clock;
    clock.start();
    ConnectionSession &session = state->session();
    session.setFormSteps({.beforeStart = [&](AppController &) { beforeStartRan = true; }});
    QObject receiver;
    QObject::connect(&session, &ConnectionSession::statusChanged, &receiver,
                     [&](SDConnectStatus status) { statuses.append(status); });
    session.start();
    EXPECT_TRUE(beforeStartRan);
    EXPECT_EQ(statuses, QList<SDConnectStatus>{SDConnectStatus::connecting});
    EXPECT_FALSE(state->startTime().has_value());

    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 2; }, 10000));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(statuses.last(), SDConnectStatus::connected);
    EXPECT_TRUE(state->startTime().has_value());

    ASSERT_TRUE(updateStatus(false).ok());
    GlobalState::instance().setAppController(nullptr);
    AccountState::instance().reset();
}

TEST_F(AppControllerFlowTest, ACoreThatCrashesWhileConnectedDisconnectsAndSwitchesTheProxyOff)
{
    // The desktop form, with the calls on the channel "proxy" recorded.
    QStringList proxyCalls;
    SystemProxyPlugin::setDesktopForm(true);
    MethodChannel::setHandler(QLatin1String(SystemProxyHost::channelName),
                              [&](const MethodCall &call, const MethodChannel::Reply &reply) {
                                  proxyCalls.append(call.method);
                                  reply(QVariant(true));
                              });

    // A core that dies at its third traffic request, after the run time has started counting.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("script.json"));
    ASSERT_TRUE(
        talv::test::writeFile(script, R"({"methods": {"getTraffic": [{}, {}, {"crash": true}]}})"));
    qputenv("TALV_CORE_SCRIPT", script.toLocal8Bit());
    std::optional<Result<>> restarted;
    QObject context;
    core->service().startCore(&context, [&](const Result<> &status) { restarted = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.has_value(); }, 15000));
    qunsetenv("TALV_CORE_SCRIPT");
    ASSERT_TRUE(restarted->ok());

    ASSERT_TRUE(updateStatus(true).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.runTime().has_value(); }, 5000));
    EXPECT_EQ(state->session().status(), SDConnectStatus::connected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().coreHasEnded(); }, 10000));

    // Not left "connected": the run state stops, the live data goes and the system proxy is off.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return proxyCalls.contains(QStringLiteral("StopProxy")); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !live.runTime().has_value(); }, 15000));
    EXPECT_FALSE(state->startTime().has_value());
    EXPECT_FALSE(state->updateTimerPending());
    EXPECT_EQ(state->session().status(), SDConnectStatus::wait);
    // Several passes' time: none brings it back (a check that nothing happens).
    QTest::qWait(int(timings().updateTaskInterval.count()) * 4);
    EXPECT_FALSE(live.runTime().has_value()); // no pass brings it back

    MethodChannel::setHandler(QLatin1String(SystemProxyHost::channelName), {});
    SystemProxyPlugin::setDesktopForm(false);
}

class ExitRecordingShell final : public DesktopShell
{
public:
    void show() override {}
    void hideToTray() override {}
    void updateTrayMenu(LiveState &, AppState &, bool) override {}
    void exit() override { ++exits; }
    int exits = 0;
};

// The system proxy as the desktop form switches it: the channel "proxy" recorded, and the
// manager that follows the run state.
struct RecordedProxy
{
    RecordedProxy(LiveState &live, Config &config, ClashConfig &clash)
    {
        SystemProxyPlugin::setDesktopForm(true);
        MethodChannel::setHandler(
            QLatin1String(SystemProxyHost::channelName),
            [this](const MethodCall &call, const MethodChannel::Reply &reply) {
                calls.append(call.method);
                reply(QVariant(true));
            });
        manager = std::make_unique<SystemProxyManager>(live, config, clash);
    }
    ~RecordedProxy()
    {
        manager.reset();
        MethodChannel::setHandler(QLatin1String(SystemProxyHost::channelName), {});
        SystemProxyPlugin::setDesktopForm(false);
    }
    // Switched on at the end of what happened.
    [[nodiscard]] bool isOn() const
    {
        return calls.lastIndexOf(QStringLiteral("StartProxy")) >
               calls.lastIndexOf(QStringLiteral("StopProxy"));
    }
    QStringList calls;
    std::unique_ptr<SystemProxyManager> manager;
};

// A start whose core cannot run is a failed start for every caller: the run state stays off,
// nothing looks connected and the system proxy is never left on.
TEST_F(AppControllerFlowTest, AStartWhoseCoreCannotRunIsNeverShownAsStarted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString refusing = dir.filePath(QStringLiteral("refusing.json"));
    ASSERT_TRUE(
        talv::test::writeFile(refusing, R"({"methods": {"startListener": {"data": false}}})"));
    struct Case
    {
        const char *name;
        QString corePath;   // empty: the stand-in core
        QString coreScript; // its script
        std::function<void(AppController &, std::optional<Result<>> &)> start;
        bool reportsStatus = true;
    };
    const auto byRestore = [this](AppController &c, std::optional<Result<>> &result) {
        AppSetting setting = config.appSetting();
        setting.autoRun = true;
        config.setAppSetting(setting);
        c.restoreStatus([&result](const Result<> &status) { result = status; });
    };
    const auto byToggle = [](AppController &c, std::optional<Result<>> &result) {
        c.toggleStart();
        result = succeeded(); // the toggle reports nothing; what it leaves is checked below
    };
    const QString missing = dir.filePath(QStringLiteral("no-such-core"));
    const QList<Case> cases = {
        {"restore, core program missing", missing, {}, byRestore},
        {"toggle, core program missing", missing, {}, byToggle, false},
        {"restore, listener refused", {}, refusing, byRestore},
        {"toggle, listener refused", {}, refusing, byToggle, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropController();
        if (!c.coreScript.isEmpty())
            qputenv("TALV_CORE_SCRIPT", c.coreScript.toLocal8Bit());
        CoreServiceOptions options;
        options.corePath = c.corePath.isEmpty() ? QStringLiteral(TALV_CORE_PEER) : c.corePath;
        buildController(std::make_unique<CoreService>(std::move(options)));
        if (c.corePath.isEmpty())
            ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().isConnected(); }, 15000));
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return core->service().coreHasEnded(); }, 15000));
        qunsetenv("TALV_CORE_SCRIPT");
        RecordedProxy proxy(live, config, clash);

        std::optional<Result<>> result;
        c.start(*controller, result);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        if (c.reportsStatus) {
            EXPECT_FALSE(result->ok());
        }
        // Several passes' time: nothing starts (a check that nothing happens).
        QTest::qWait(int(timings().updateTaskInterval.count()) * 4);
        EXPECT_FALSE(state->startTime().has_value());
        EXPECT_FALSE(state->updateTimerPending());
        EXPECT_FALSE(live.runTime().has_value());
        EXPECT_FALSE(proxy.isOn()) << proxy.calls.join(',').toStdString();
    }
}

// The exit cancels a connect still waiting for its turn: the system proxy is never switched on
// after the exit's switch-off, and no start is taken once the exit has begun.
TEST_F(AppControllerFlowTest, TheExitCancelsAPendingConnect)
{
    AccountState::instance().reset();
    VpnPackageInfo plan;
    plan.planClass = 1;
    AccountState::instance().setVpnPackageInfo(plan);
    GlobalState::instance().setAppController(controller.get());
    timings().connectDelay = std::chrono::milliseconds(300);
    RecordedProxy proxy(live, config, clash);
    auto shell = std::make_shared<ExitRecordingShell>();
    DesktopShell::install(shell);

    QList<SDConnectStatus> statuses;
    QObject receiver;
    QObject::connect(&state->session(), &ConnectionSession::statusChanged, &receiver,
                     [&](SDConnectStatus status) { statuses.append(status); });
    state->session().start();
    controller->handleExit();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return proxy.calls.contains(QStringLiteral("StopProxy")); }, 10000));
    // Well past the delay: the pending start stays off (a check that nothing happens).
    QTest::qWait(int(timings().connectDelay.count()) * 3);
    EXPECT_FALSE(state->startTime().has_value());
    EXPECT_FALSE(live.runTime().has_value());
    EXPECT_FALSE(proxy.isOn()) << proxy.calls.join(',').toStdString();
    EXPECT_FALSE(statuses.contains(SDConnectStatus::connected));
    EXPECT_FALSE(updateStatus(true).ok());
    EXPECT_FALSE(state->startTime().has_value());
    EXPECT_EQ(shell->exits, 1);

    DesktopShell::install(nullptr);
    GlobalState::instance().setAppController(nullptr);
    AccountState::instance().reset();
}

} // namespace
