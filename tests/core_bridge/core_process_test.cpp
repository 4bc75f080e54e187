// Running the core: through the helper service (the service peer really starts the stand-in core)
// or as our child; the core's own end; starts and stops that overlap.
#include "core_bridge/helper_core_host.h"
#include "core_bridge/helper_service_client.h"
#include "core_bridge/helper_service_manager.h"
#include "core_bridge/system_manager.h"
#include "support/core_fixture.h"
#include "support/scripted_service_control.h"
#include "support/service_peer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talv;
using namespace talv::test;

namespace {

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The helper service side: the service peer answers HTTP, the service control is scripted to
// report the service running (or not installed).
class CoreProcessTest : public CoreChannelTest
{
protected:
    void SetUp() override
    {
        CoreChannelTest::SetUp();
        // Started after the fixture set the stand-in's script and journal in the environment,
        // so the cores the peer starts use them too.
        m_peer = std::make_unique<ServicePeer>();
        ASSERT_TRUE(m_peer->isRunning());
        m_client = std::make_unique<HelperServiceClient>(m_peer->port());
    }
    void TearDown() override
    {
        m_system.reset();
        m_manager.reset();
        m_client.reset();
        m_peer.reset();
        CoreChannelTest::TearDown();
    }

    // A service whose core starts through the helper when `helperInstalled`.
    std::unique_ptr<CoreService> startWithHelper(bool helperInstalled,
                                                 bool waitForConnection = true)
    {
        ScriptedServiceControl::Script script;
        if (!helperInstalled)
            script.scExitCode = 1060;
        m_manager = std::make_unique<HelperServiceManager>(
            *m_client, std::make_unique<ScriptedServiceControl>(script),
            QStringLiteral("C:\\h.exe"));
        m_system = std::make_unique<SystemManager>(*m_manager, *m_client);
        CoreServiceOptions options;
        options.host = std::make_unique<HelperCoreHost>(*m_system, *m_client);
        return startService(std::move(options), waitForConnection);
    }

    QJsonObject helperState() { return m_peer->read(QStringLiteral("helper")); }
    int helperCalls(const char *path)
    {
        return int(m_peer->journalFor(QLatin1String(path)).size());
    }

    std::unique_ptr<ServicePeer> m_peer;
    std::unique_ptr<HelperServiceClient> m_client;
    std::unique_ptr<HelperServiceManager> m_manager;
    std::unique_ptr<SystemManager> m_system;
};

void stopAndWait(CoreService &service)
{
    bool stopped = false;
    QObject context;
    service.stopCore(&context, [&](const Result<> &) { stopped = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, 15000));
}

} // namespace

TEST_F(CoreProcessTest, TheHelperRunsTheCoreAndStopItStopsIt)
{
    auto service = startWithHelper(true);
    EXPECT_EQ(service->childPid(), 0);
    EXPECT_TRUE(service->hostRunsCore());
    const QJsonObject state = helperState();
    EXPECT_TRUE(state.value("running").toBool());
    EXPECT_EQ(state.value("last_path").toString(), QStringLiteral(TALV_CORE_PEER));
    EXPECT_EQ(state.value("last_arg").toString(), QString::number(service->port()));
    const auto reply = awaitCall(service->getIsInit());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered);

    QSignalSpy exited(service.get(), &CoreService::coreExited);

    // A new start while the helper runs the core: no stop first, /start again with the same
    // port, and the new core's connection takes over.
    QSignalSpy connected(service.get(), &CoreService::connected);
    std::optional<Result<>> restarted;
    QObject context;
    service->startCore(&context, [&](const Result<> &s) { restarted = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.has_value(); }, 10000));
    EXPECT_TRUE(restarted->ok());
    ASSERT_TRUE(connected.size() > 0 || connected.wait(15000));
    EXPECT_EQ(helperCalls("/start"), 2);
    EXPECT_EQ(helperCalls("/stop"), 0);
    EXPECT_EQ(helperState().value("last_arg").toString(), QString::number(service->port()));
    EXPECT_EQ(service->childPid(), 0);
    EXPECT_EQ(receivedMethods(), QStringList({"getIsInit"}));

    stopAndWait(*service);
    EXPECT_EQ(receivedMethods(), QStringList({"getIsInit", "shutdown"}));
    EXPECT_EQ(helperCalls("/stop"), 1);
    EXPECT_FALSE(helperState().value("running").toBool());
    EXPECT_FALSE(service->isConnected());
    // Time for an exit report to follow: none does (a check that nothing happens).
    QTest::qWait(50);
    EXPECT_EQ(exited.size(), 0); // a stop we asked for is no news
}

TEST_F(CoreProcessTest, WhenTheHelperDoesNotRunTheCoreTheCoreIsOurChild)
{
    struct Case
    {
        const char *name;
        bool installed;
        QJsonObject route; // a scripted answer for the helper
        QJsonObject fault;
        bool stopAsked; // /stop sent so the helper cannot run a second core
    };
    const Case cases[] = {
        {"absent", false, {}, {}, false},
        {"wrong handshake", true, {{"path", "/ping"}, {"body", "0000000"}}, {}, false},
        {"start refused",
         true,
         {{"path", "/start"}, {"method", "POST"}, {"status", 500}},
         {},
         true},
        {"start answers text",
         true,
         {{"path", "/start"}, {"method", "POST"}, {"body", "no"}},
         {},
         true},
        // The peer starts the core at once but answers after the limit: that core must go.
        {"start slow", true, {}, {{"path", "/start"}, {"delay_ms", 800}}, true},
        {"ping slow", true, {}, {{"path", "/ping"}, {"delay_ms", 800}}, false},
    };
    for (const Case &c : cases) {
        m_peer->reset();
        if (!c.route.isEmpty())
            m_peer->control(QStringLiteral("route"), c.route);
        if (!c.fault.isEmpty())
            m_peer->fault(c.fault);
        auto service = startWithHelper(c.installed, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service->childPid() > 0; }, 10000)) << c.name;
        EXPECT_FALSE(service->hostRunsCore()) << c.name;
        EXPECT_EQ(helperCalls("/stop"), c.stopAsked ? 1 : 0) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !helperState().value("running").toBool(); }, 5000))
            << c.name;
        // The child serves (a core the helper started too late may have connected first, and
        // requests made until the child connects go to it and are lost with it).
        bool answered = false;
        for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
            const auto reply = awaitCall(service->getIsInit());
            answered = reply && reply->answered;
        }
        EXPECT_TRUE(answered) << c.name;
    }
}

TEST_F(CoreProcessTest, ACoreThatEndsOnItsOwnIsReportedOnce)
{
    struct Case
    {
        const char *name;
        bool helper;
        const char *script;
    };
    const Case cases[] = {
        {"child crashes", false, R"({"methods": {"getTraffic": {"crash": true}}})"},
        {"child exits", false, R"({"methods": {"getTraffic": {"exit": true}}})"},
        {"helper's core crashes", true, R"({"methods": {"getTraffic": {"crash": true}}})"},
    };
    for (const Case &c : cases) {
        m_peer->reset();
        writeScript(QJsonDocument::fromJson(c.script).object());
        auto service = startWithHelper(c.helper);
        QSignalSpy exited(service.get(), &CoreService::coreExited);
        EXPECT_FALSE(service->coreHasEnded()) << c.name;
        awaitCall(service->getTraffic());
        ASSERT_TRUE(QTest::qWaitFor([&] { return exited.size() == 1; }, 5000)) << c.name;
        EXPECT_TRUE(service->coreHasEnded()) << c.name;
        EXPECT_EQ(service->childPid(), 0) << c.name;

        // Started again, it serves; no second report of the same end.
        writeScript({});
        QSignalSpy connected(service.get(), &CoreService::connected);
        service->startCore();
        ASSERT_TRUE(connected.wait(15000)) << c.name;
        EXPECT_FALSE(service->coreHasEnded()) << c.name;
        EXPECT_EQ(exited.size(), 1) << c.name;
    }
}

TEST_F(CoreProcessTest, AHelperThatNoLongerAnswersHasItsCoreStoppedBeforeAChildStarts)
{
    auto service = startWithHelper(true);
    ASSERT_TRUE(service->hostRunsCore());
    ASSERT_TRUE(helperState().value("running").toBool());

    // The service's ping now answers wrongly: the next start makes a child, and the core the
    // service still runs is stopped first, so only one core is left.
    m_peer->control(QStringLiteral("route"), {{"path", "/ping"}, {"body", "0000000"}});
    service->startCore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->childPid() > 0; }, 10000));
    EXPECT_FALSE(service->hostRunsCore());
    EXPECT_EQ(helperCalls("/stop"), 1);
    EXPECT_EQ(helperCalls("/start"), 1);
    EXPECT_FALSE(helperState().value("running").toBool());
}

TEST_F(CoreProcessTest, ARestartOfAChildStopsItStepByStepBeforeTheNewCoreStarts)
{
    // The old core stays up after answering its shutdown: only the kill ends it.
    writeScript(
        QJsonDocument::fromJson(R"({"methods": {"shutdown": {"data": true, "exit": false}}})")
            .object());
    auto service = startWithHelper(false);
    const qint64 old = service->childPid();
    ASSERT_GT(old, 0);
    const quint16 port = service->port();
    // The helper holds its answer to /stop a while, so the steps around it can be seen.
    m_peer->fault({{"path", "/stop"}, {"delay_ms", 300}});
    QList<qint64> started;
    QObject::connect(service.get(), &CoreService::coreStarted, service.get(),
                     [&](qint64 pid) { started.append(pid); });
    QSignalSpy connected(service.get(), &CoreService::connected);

    std::optional<Result<>> outcome;
    QObject context;
    service->startCore(&context, [&](const Result<> &s) { outcome = s; });
    // /stop comes after the shutdown request, and before the connection is reset, the old core
    // is killed and a new one is started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return helperCalls("/stop") == 1; }, 10000));
    EXPECT_EQ(receivedMethods(), QStringList({"shutdown"}));
    EXPECT_TRUE(service->isConnected());
    EXPECT_TRUE(processAlive(old));
    EXPECT_TRUE(started.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_TRUE(outcome->ok());
    EXPECT_FALSE(processAlive(old));
    ASSERT_EQ(started.size(), 1);
    EXPECT_NE(started.first(), old);
    // The new core connects to the same port.
    ASSERT_TRUE(connected.size() > 0 || connected.wait(15000));
    EXPECT_EQ(service->port(), port);
    EXPECT_EQ(service->childPid(), started.first());
}

TEST_F(CoreProcessTest, AChildThatShutsDownIsGivenItsCleanUpBeforeAnyKill)
{
    writeScript(QJsonObject{{"cleanup_ms", 300}});
    auto service = startWithHelper(false);
    ASSERT_GT(service->childPid(), 0);
    stopAndWait(*service);
    QStringList events;
    for (const QJsonObject &entry : journal())
        events.append(entry.value("event").toString());
    EXPECT_TRUE(events.contains("exited")) << events.join(' ').toStdString();
}

TEST_F(CoreProcessTest, OverlappingStartsAndStopsLeaveOneCore)
{
    CoreServiceOptions options;
    auto service = startService(std::move(options), false);
    QList<qint64> pids;
    QObject::connect(service.get(), &CoreService::coreStarted, service.get(),
                     [&](qint64 pid) { pids.append(pid); });

    // Everything at once, as the construction's start, a restart and an exit could come.
    QStringList order;
    QObject context;
    service->startCore(&context,
                       [&](const Result<> &s) { order << (s ? "start" : "start failed"); });
    service->stopCore(&context, [&](const Result<> &) { order << "stop"; });
    service->startCore(&context,
                       [&](const Result<> &s) { order << (s ? "start" : "start failed"); });
    service->startCore(&context,
                       [&](const Result<> &s) { order << (s ? "start" : "start failed"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 20000));
    EXPECT_EQ(order, QStringList({"start", "stop", "start", "start"}));
    ASSERT_GE(pids.size(), 3);
    const qint64 current = service->childPid();
    EXPECT_EQ(current, pids.last());
    for (const qint64 pid : pids) {
        if (pid != current) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(pid); }, 5000)) << pid;
        }
    }
    EXPECT_TRUE(processAlive(current));
}

TEST_F(CoreProcessTest, AProgramThatCannotStartFailsTheStart)
{
    CoreServiceOptions options;
    options.startCoreOnConstruction = false;
    options.corePath = m_dir.filePath(QStringLiteral("no-such-core"));
    auto service = std::make_unique<CoreService>(std::move(options));
    std::optional<Result<>> outcome;
    QObject context;
    service->startCore(&context, [&](const Result<> &s) { outcome = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_FALSE(outcome->ok());
    EXPECT_TRUE(service->coreHasEnded());
}

namespace {

// Running and not a zombie that nobody has reaped yet.
bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

} // namespace

// A client that is killed (no chance to stop anything) takes its core with it, even a core that
// would stay on its own.
TEST_F(CoreChannelTest, TheCoreEndsWithAClientThatIsKilled)
{
    writeScript(QJsonObject{{"linger_ms", 60000}});
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t client = ::fork();
    ASSERT_NE(client, -1);
    if (client == 0) {
        ::close(pipeFds[0]);
        CoreServiceOptions options;
        options.corePath = QStringLiteral(TALV_CORE_PEER);
        CoreService service(std::move(options));
        QObject::connect(&service, &CoreService::coreStarted, [&](qint64 pid) {
            const qint64 value = pid;
            static_cast<void>(::write(pipeFds[1], &value, sizeof value));
        });
        for (;;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ::close(pipeFds[1]);
    qint64 core = 0;
    const ssize_t got = ::read(pipeFds[0], &core, sizeof core);
    ::close(pipeFds[0]);
    ASSERT_EQ(got, ssize_t(sizeof core));
    ASSERT_TRUE(processRunning(core));

    ::kill(client, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processRunning(core); }, 5000))
        << "the core outlived its client";
    if (processRunning(core))
        ::kill(pid_t(core), SIGKILL);
}
