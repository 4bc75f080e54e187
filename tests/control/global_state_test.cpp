// The run state of the core and the configuration send, against the stand-in core (our child) and
// the service peer as the helper service's HTTP side; the Windows service control is scripted.
#include "base/app_path.h"
#include "base/timings.h"
#include "control/global_state.h"
#include "control/profile_steps.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/helper_service_client.h"
#include "core_bridge/helper_service_manager.h"
#include "core_bridge/system_manager.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "support/scripted_service_control.h"
#include "support/service_peer.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;
using namespace std::chrono_literals;

namespace {

// The profile code is not part of this test: its check is scripted.
class ScriptedProfileSteps final : public ProfileSteps
{
public:
    void check(const Profile &profile, const QObject *context, Done<> done) override
    {
        checked << profile.id;
        done = tiedTo(context, std::move(done));
        QTimer::singleShot(
            0, [done, error = checkError] { done(error.isEmpty() ? succeeded() : failed(error)); });
    }
    std::optional<qint64> fileModified(const Profile &profile) override
    {
        return m_files.fileModified(profile);
    }

    QString checkError;
    QStringList checked;

private:
    LocalProfileSteps m_files;
};

class GlobalStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = timings();
        timings() = Timings::scaled(0.2);
        // A core request that times out fails a start: a loaded machine must not make one.
        timings().coreRequestTimeout = std::chrono::milliseconds(1000);
        timings().coreConnectTimeout = std::chrono::milliseconds(10000);
        AppPath::setHomeFolderForTesting(m_dir.filePath(QStringLiteral("home")));
        writeScript({});
        qputenv("TALV_CORE_SCRIPT", scriptPath().toLocal8Bit());
        qputenv("TALV_CORE_JOURNAL", journalPath().toLocal8Bit());

        ASSERT_TRUE(m_peer.isRunning());
        m_client = std::make_unique<HelperServiceClient>(m_peer.port());
        auto control = std::make_unique<ScriptedServiceControl>(notInstalled());
        m_control = control.get();
        m_manager = std::make_unique<HelperServiceManager>(*m_client, std::move(control),
                                                           QStringLiteral("C:\\h.exe"));
        m_system = std::make_unique<SystemManager>(*m_manager, *m_client);

        CoreServiceOptions options;
        options.corePath = QStringLiteral(TALV_CORE_PEER);
        m_service = std::make_unique<CoreService>(std::move(options));
        QSignalSpy connected(m_service.get(), &CoreService::connected);
        ASSERT_TRUE(connected.wait(15000));
        m_core = std::make_unique<CoreInterface>(*m_service);
        m_core->setHomeFolderSource([this] { return m_dir.path(); });
        m_state = std::make_unique<GlobalState>(m_core.get(), m_system.get(), &m_profiles);

        Profile profile;
        profile.id = QStringLiteral("p1");
        m_config.setProfiles(QList<Profile>{profile});
        m_config.setCurrentProfileId(QStringLiteral("p1"));
    }
    void TearDown() override
    {
        m_state.reset();
        m_core.reset();
        m_service.reset();
        qunsetenv("TALV_CORE_SCRIPT");
        qunsetenv("TALV_CORE_JOURNAL");
        AppPath::resetForTesting();
        timings() = m_saved;
    }

    static ScriptedServiceControl::Script notInstalled()
    {
        ScriptedServiceControl::Script script;
        script.scExitCode = 1060;
        script.elevatedResult = 0;
        return script;
    }

    QString scriptPath() const { return m_dir.filePath(QStringLiteral("script.json")); }
    QString journalPath() const { return m_dir.filePath(QStringLiteral("journal.jsonl")); }
    void writeScript(const QJsonObject &script)
    {
        ASSERT_TRUE(writeFile(scriptPath(), QJsonDocument(script).toJson()));
    }
    QList<QJsonObject> requests() const { return coreRequests(journalPath()); }
    QStringList methods() const
    {
        QStringList result;
        for (const QJsonObject &r : requests())
            result << r.value("method").toString();
        return result;
    }
    // The configuration of the last updateConfig request.
    QJsonObject lastSentConfig() const
    {
        QJsonObject last;
        for (const QJsonObject &r : requests()) {
            if (r.value("method").toString() == QLatin1String("updateConfig"))
                last = QJsonDocument::fromJson(r.value("data").toString().toUtf8()).object();
        }
        return last;
    }

    template <class Start> std::optional<Result<>> await(Start start, int ms = 20000)
    {
        std::optional<Result<>> result;
        QObject context;
        start(&context, [&](const Result<> &s) { result = s; });
        static_cast<void>(QTest::qWaitFor([&] { return result.has_value(); }, ms));
        return result;
    }
    bool awaitDone(const std::function<void(QObject *, Done<>)> &start, int ms = 20000)
    {
        bool done = false;
        QObject context;
        start(&context, [&](const Result<> &) { done = true; });
        return QTest::qWaitFor([&] { return done; }, ms);
    }
    // Starts the run state; true when the start succeeded.
    bool startRun(std::optional<QList<GlobalState::UpdateTask>> tasks)
    {
        const auto started = await(
            [&](QObject *ctx, Done<> done) { m_state->startCore(std::move(tasks), ctx, done); });
        EXPECT_TRUE(started.has_value());
        EXPECT_TRUE(!started || started->ok())
            << (started ? started->error().message.toStdString() : "");
        return started && started->ok();
    }
    std::optional<Result<>> send(bool isPatch = true)
    {
        return await([&](QObject *ctx, Done<> done) {
            m_state->updateClashConfig(m_appState, m_clash, m_config, isPatch, ctx, done);
        });
    }

    QTemporaryDir m_dir;
    Timings m_saved;
    ServicePeer m_peer;
    std::unique_ptr<HelperServiceClient> m_client;
    ScriptedServiceControl *m_control = nullptr;
    std::unique_ptr<HelperServiceManager> m_manager;
    std::unique_ptr<SystemManager> m_system;
    std::unique_ptr<CoreService> m_service;
    std::unique_ptr<CoreInterface> m_core;
    ScriptedProfileSteps m_profiles;
    std::unique_ptr<GlobalState> m_state;
    AppState m_appState{Mode::rule, {}, 1000};
    ClashConfig m_clash;
    Config m_config;
};

} // namespace

TEST_F(GlobalStateTest, UpdatePassesFormOneLoopWithTheGapAfterEachPass)
{
    timings().updateTaskInterval = 40ms;
    struct Pass
    {
        qint64 start;
        qint64 end;
    };
    QList<Pass> passes;
    QElapsedTimer clock;
    clock.start();
    GlobalState::UpdateTask first = [&] {
        passes.append({clock.elapsed(), 0});
        // A pass that takes a while: the gap counts from its end.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 25) {
        }
    };
    // A task that asks for the passes again from inside a pass (as a start would).
    GlobalState::UpdateTask second = [&] {
        m_state->startUpdateTasks();
        passes.last().end = clock.elapsed();
    };
    m_state->startUpdateTasks(QList<GlobalState::UpdateTask>{first, second});
    ASSERT_EQ(passes.size(), 1); // the first pass runs at once
    EXPECT_TRUE(m_state->updateTimerPending());

    // Given tasks while a timer is pending are ignored.
    bool ignoredRan = false;
    m_state->startUpdateTasks(QList<GlobalState::UpdateTask>{[&] { ignoredRan = true; }});
    EXPECT_EQ(m_state->updateTasks().size(), 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.size() >= 6; }, 10000));
    m_state->stopUpdateTasks();
    EXPECT_FALSE(m_state->updateTimerPending());
    EXPECT_FALSE(ignoredRan);
    for (qsizetype i = 1; i < passes.size(); ++i) {
        const qint64 gap = passes[i].start - passes[i - 1].end;
        EXPECT_GE(gap, 39) << "pass " << i;
        // One loop: a second one would show as passes closer together than the interval.
        EXPECT_LT(gap, 40 + 200) << "pass " << i;
    }
    const qsizetype stoppedAt = passes.size();
    // Several intervals pass: no pass runs (a check that nothing happens).
    QTest::qWait(120);
    EXPECT_EQ(passes.size(), stoppedAt);

    // A failing task ends its pass and the loop.
    int after = 0;
    m_state->startUpdateTasks(QList<GlobalState::UpdateTask>{
        [] { throw std::runtime_error("no traffic"); }, [&] { ++after; }});
    EXPECT_FALSE(m_state->updateTimerPending());
    // Several intervals pass: no task runs (a check that nothing happens).
    QTest::qWait(120);
    EXPECT_EQ(after, 0);
}

TEST_F(GlobalStateTest, StartAndStopTheRunState)
{
    QList<bool> sawStartTime;
    GlobalState::UpdateTask runTime = [&] { sawStartTime << m_state->startTime().has_value(); };
    ASSERT_TRUE(startRun(QList<GlobalState::UpdateTask>{runTime}));
    // The first pass ran before the start time was set; the next one sees it.
    ASSERT_EQ(sawStartTime, QList<bool>{false});
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_state->isStart(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawStartTime.size() >= 2; }, 5000));
    EXPECT_TRUE(sawStartTime[1]);
    const QDateTime started = *m_state->startTime();

    // A second start keeps the start time and the one loop.
    ASSERT_TRUE(startRun(std::nullopt));
    EXPECT_EQ(*m_state->startTime(), started);

    ASSERT_TRUE(awaitDone([&](QObject *ctx, Done<> done) { m_state->handleStop(ctx, done); }));
    EXPECT_FALSE(m_state->startTime());
    EXPECT_FALSE(m_state->isStart());
    EXPECT_FALSE(m_state->updateTimerPending());
    EXPECT_EQ(methods(), QStringList({"startListener", "startListener", "stopListener"}));
}

TEST_F(GlobalStateTest, AStopAnsweredAfterTheNextStartLeavesThatStartRunning)
{
    writeScript(
        QJsonDocument::fromJson(R"({"methods": {"stopListener": {"delay_ms": 300}}})").object());
    QSignalSpy connected(m_service.get(), &CoreService::connected);
    m_service->startCore();
    ASSERT_TRUE(connected.wait(15000));

    int passes = 0;
    GlobalState::UpdateTask count = [&] { ++passes; };
    ASSERT_TRUE(startRun(QList<GlobalState::UpdateTask>{count}));
    // Disconnect and connect again at once: the stop's answer comes after the new start's.
    bool stopped = false;
    QObject context;
    m_state->handleStop(&context, [&](const Result<> &) { stopped = true; });
    ASSERT_TRUE(startRun(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, 5000));

    EXPECT_TRUE(m_state->startTime().has_value());
    EXPECT_TRUE(m_state->updateTimerPending());
    const int before = passes;
    EXPECT_TRUE(QTest::qWaitFor([&] { return passes >= before + 2; }, 5000));
}

TEST_F(GlobalStateTest, InitialisationAndApplyingTheProfile)
{
    AppSetting setting = m_config.appSetting();
    setting.openLogs = true;
    m_config.setAppSetting(setting);
    const auto applied = await([&](QObject *ctx, Done<> done) {
        m_state->initCore(m_appState, m_clash, m_config, ctx, done);
    });
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->ok()) << applied->error().message.toStdString();
    EXPECT_TRUE(m_appState.isInit());
    EXPECT_EQ(methods(), QStringList({"getIsInit", "initClash", "forceGc", "startLog",
                                      "updateConfig", "getProxies", "getExternalProviders"}));
    EXPECT_EQ(requests()[1].value("data").toString(), m_dir.path());
    EXPECT_EQ(m_profiles.checked, QStringList({"p1"}));
    const QJsonObject sent = lastSentConfig();
    EXPECT_EQ(sent.value("profile-id").toString(), "p1");
    EXPECT_FALSE(sent.value("params").toObject().value("is-patch").toBool());
    ASSERT_EQ(m_appState.groups().size(), 3);
    EXPECT_EQ(m_appState.groups().first().name, "GLOBAL");
    EXPECT_TRUE(m_state->lastProfileModified().has_value());

    // Already initialised: no second initClash.
    const auto again = await([&](QObject *ctx, Done<> done) {
        m_state->initCore(m_appState, m_clash, m_config, ctx, done);
    });
    ASSERT_TRUE(again && again->ok());
    EXPECT_EQ(methods().count("initClash"), 1);
}

TEST_F(GlobalStateTest, AFailedSendIsReportedAndKeepsTheLastFacts)
{
    // The profile's file cannot be fetched: nothing is sent.
    m_profiles.checkError = QStringLiteral("download failed");
    auto result = send();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error().message, "download failed");
    EXPECT_FALSE(methods().contains("updateConfig"));

    // The core refuses the configuration.
    m_profiles.checkError.clear();
    writeScript(
        QJsonDocument::fromJson(R"({"methods": {"updateConfig": {"data": "bad rule"}}})").object());
    // The core reads its script at start: restart it with the new one.
    QSignalSpy connected(m_service.get(), &CoreService::connected);
    m_service->startCore();
    ASSERT_TRUE(connected.wait(15000));
    const auto refused = await([&](QObject *ctx, Done<> done) {
        m_state->applyProfile(m_appState, m_clash, m_config, ctx, done);
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error().message, "bad rule");
    EXPECT_FALSE(m_state->lastProfileModified().has_value());
    EXPECT_FALSE(methods().contains("getProxies"));
}

TEST_F(GlobalStateTest, TunAuthorisationOutcomes)
{
    Tun tun = m_clash.tun();
    tun.enable = true;

    // Declined: TUN goes off in the configuration itself, the core gets it off, and the next
    // send does not ask again.
    m_clash.setTun(tun);
    auto declined = send();
    ASSERT_TRUE(declined && declined->ok());
    EXPECT_FALSE(m_clash.tun().enable);
    EXPECT_FALSE(
        lastSentConfig().value("config").toObject().value("tun").toObject().value("enable").toBool(
            true));
    EXPECT_FALSE(m_state->lastTunEnable());
    EXPECT_EQ(m_control->elevatedParameters().size(), 1u);
    ASSERT_TRUE(send() && m_control->elevatedParameters().size() == 1u);

    // The helper runs already: sent with TUN on, nothing installed.
    ScriptedServiceControl::Script running;
    m_control->setScript(running);
    m_clash.setTun(tun);
    auto allowed = send();
    ASSERT_TRUE(allowed && allowed->ok());
    EXPECT_TRUE(lastSentConfig()
                    .value("config")
                    .toObject()
                    .value("tun")
                    .toObject()
                    .value("enable")
                    .toBool());
    EXPECT_TRUE(m_state->lastTunEnable());
    EXPECT_EQ(m_control->elevatedParameters().size(), 1u);
}

TEST_F(GlobalStateTest, InstallingTheHelperRestartsTheCoreAndSendsAgain)
{
    ScriptedServiceControl::Script installs = notInstalled();
    installs.elevatedResult = 42;
    m_control->setScript(installs);
    const qint64 firstCore = m_service->childPid();
    QSignalSpy started(m_service.get(), &CoreService::coreStarted);

    Tun tun = m_clash.tun();
    tun.enable = true;
    m_clash.setTun(tun);
    auto result = send();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->error().message.toStdString();
    EXPECT_EQ(started.size(), 1);
    EXPECT_NE(m_service->childPid(), firstCore);
    EXPECT_TRUE(m_state->lastTunEnable());
    EXPECT_TRUE(m_clash.tun().enable);
    EXPECT_EQ(m_control->elevatedParameters().size(), 1u); // not asked the second time
    // The old core was shut down; the new one was initialised and got the configuration.
    EXPECT_EQ(methods(), QStringList({"shutdown", "getIsInit", "initClash", "forceGc", "stopLog",
                                      "updateConfig", "getProxies", "getExternalProviders"}));
    EXPECT_TRUE(lastSentConfig()
                    .value("config")
                    .toObject()
                    .value("tun")
                    .toObject()
                    .value("enable")
                    .toBool());
}

TEST_F(GlobalStateTest, ACoreThatEndsStopsTheRunStateAndAStartBringsItBack)
{
    writeScript(
        QJsonDocument::fromJson(R"({"methods": {"getTraffic": {"crash": true}}})").object());
    QSignalSpy connected(m_service.get(), &CoreService::connected);
    m_service->startCore();
    ASSERT_TRUE(connected.wait(15000));
    writeScript({});
    const auto initialised = await([&](QObject *ctx, Done<> done) {
        m_state->initCore(m_appState, m_clash, m_config, ctx, done);
    });
    ASSERT_TRUE(initialised && initialised->ok());
    ASSERT_TRUE(m_appState.isInit());

    LiveState live;
    GlobalState::UpdateTask traffic = [&] { m_state->updateTraffic(live, nullptr, {}); };
    QSignalSpy lost(m_state.get(), &GlobalState::coreLost);
    ASSERT_TRUE(startRun(QList<GlobalState::UpdateTask>{traffic}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.size() == 1; }, 10000));
    EXPECT_FALSE(m_state->startTime());
    EXPECT_FALSE(m_state->updateTimerPending());
    EXPECT_TRUE(m_service->coreHasEnded());
    EXPECT_FALSE(m_appState.isInit()); // follows the core: the one initialised is gone

    // Connecting again starts a new core, configures it wholly like the first, and only then
    // starts its listener and the run state.
    QFile::remove(journalPath());
    ASSERT_TRUE(startRun(std::nullopt));
    EXPECT_EQ(methods(),
              QStringList({"getIsInit", "initClash", "forceGc", "stopLog", "updateConfig",
                           "getProxies", "getExternalProviders", "startListener"}));
    EXPECT_EQ(lastSentConfig().value("profile-id").toString(), "p1");
    EXPECT_TRUE(m_appState.isInit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_state->isStart(); }, 2000));
    EXPECT_GT(m_service->childPid(), 0);
    // The passes go on with the new core's figures.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !live.traffics().isEmpty() && live.traffics().last().up.value == 1024 &&
                   live.totalTraffic().down.value == 8388608;
        },
        10000));
    EXPECT_EQ(lost.size(), 1);
}

// Every way a start can fail leaves the run state off and says so.
TEST_F(GlobalStateTest, AStartThatFailsLeavesNothingRunning)
{
    struct Case
    {
        const char *name;
        QJsonObject script; // of the core that is asked to listen
        bool coreMissing = false;
    };
    const QList<Case> cases = {
        {"listener refused",
         QJsonDocument::fromJson(R"({"methods": {"startListener": {"data": false}}})").object()},
        {"listener never answers",
         QJsonDocument::fromJson(R"({"methods": {"startListener": {"no_answer": true}}})")
             .object()},
        {"the core ended and its program is gone", {}, true},
    };
    const auto initialised = await([&](QObject *ctx, Done<> done) {
        m_state->initCore(m_appState, m_clash, m_config, ctx, done);
    });
    ASSERT_TRUE(initialised && initialised->ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeScript(c.script);
        if (c.coreMissing) {
            // The running core ends; the next start cannot launch a new one.
            CoreServiceOptions options;
            options.corePath = m_dir.filePath(QStringLiteral("no-such-core"));
            options.startCoreOnConstruction = false;
            m_state.reset();
            m_core.reset();
            m_service = std::make_unique<CoreService>(std::move(options));
            QObject context;
            bool tried = false;
            m_service->startCore(&context, [&](const Result<> &) { tried = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return tried; }, 10000));
            ASSERT_TRUE(m_service->coreHasEnded());
            m_core = std::make_unique<CoreInterface>(*m_service);
            m_state = std::make_unique<GlobalState>(m_core.get(), m_system.get(), &m_profiles);
            m_state->useHolders(m_appState, m_clash, m_config);
        } else {
            QSignalSpy connected(m_service.get(), &CoreService::connected);
            m_service->startCore();
            ASSERT_TRUE(connected.wait(15000));
        }
        int passes = 0;
        const auto started = await([&](QObject *ctx, Done<> done) {
            m_state->startCore(QList<GlobalState::UpdateTask>{[&] { ++passes; }}, ctx, done);
        });
        ASSERT_TRUE(started.has_value());
        EXPECT_FALSE(started->ok());
        // A listener that did not start is told with the port, which the user can act on.
        if (!c.coreMissing) {
            EXPECT_TRUE(started->error().message.contains(QString::number(m_clash.mixedPort())))
                << started->error().message.toStdString();
        }
        EXPECT_FALSE(m_state->startTime().has_value());
        EXPECT_FALSE(m_state->updateTimerPending());
        EXPECT_EQ(passes, 0);
    }
}

// A core that connects long after it was started (longer than a request's time-out) gets the
// same initialisation as a fast one: the time of each request runs from the moment it is written.
TEST_F(GlobalStateTest, ASlowCoreIsInitialisedLikeAFastOne)
{
    const int late = int(timings().coreRequestTimeout.count()) * 5 / 2;
    writeScript(QJsonObject{{"connect_delay_ms", late}});
    m_state.reset();
    m_core.reset();
    m_service.reset();
    QFile::remove(journalPath());
    CoreServiceOptions options;
    options.corePath = QStringLiteral(TALV_CORE_PEER);
    m_service = std::make_unique<CoreService>(std::move(options));
    m_core = std::make_unique<CoreInterface>(*m_service);
    m_core->setHomeFolderSource([this] { return m_dir.path(); });
    m_state = std::make_unique<GlobalState>(m_core.get(), m_system.get(), &m_profiles);
    QSignalSpy connected(m_service.get(), &CoreService::connected);
    const auto applied = await([&](QObject *ctx, Done<> done) {
        m_state->initCore(m_appState, m_clash, m_config, ctx, done);
    });
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->ok()) << applied->error().message.toStdString();
    EXPECT_EQ(connected.size(), 1);
    EXPECT_TRUE(m_appState.isInit());
    EXPECT_EQ(methods(), QStringList({"getIsInit", "initClash", "forceGc", "stopLog",
                                      "updateConfig", "getProxies", "getExternalProviders"}));
    EXPECT_TRUE(m_service->isReady());
}
