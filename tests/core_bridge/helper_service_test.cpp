// The helper service client against the service peer as the helper's HTTP side, and the service
// control around it (status, port clean-up, installation) with the system programs scripted.
#include "base/timings.h"
#include "core_bridge/helper_service_client.h"
#include "core_bridge/helper_service_manager.h"
#include "core_bridge/system_manager.h"
#include "platform/helper_service_command.h"
#include "support/scripted_service_control.h"
#include "support/service_peer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

// The value a completion carries; a result that is itself awaited is kept whole.
template <class T> T valueOf(T value)
{
    return value;
}
template <class T> T valueOf(Result<T> result)
{
    return std::move(result).value();
}

// Waits for one callback result (at most `ms`).
template <class T, class Start> std::optional<T> await(Start start, int ms = 10000)
{
    std::optional<T> result;
    QEventLoop loop;
    start(&loop, [&](auto value) {
        result = valueOf<T>(std::move(value));
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

const std::string helperPath = "C:\\Program Files (x86)\\TALVERO\\TALVEROHelperService.exe";

class HelperServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = timings();
        // 2 s becomes 500 ms.
        timings() = Timings::scaled(0.25);
        ASSERT_TRUE(m_peer.isRunning());
    }
    void TearDown() override { timings() = m_saved; }

    bool ping(HelperServiceClient &client)
    {
        return await<bool>([&](QObject *c, auto done) { client.ping(c, done); }).value_or(false);
    }

    ServicePeer m_peer;
    Timings m_saved;
};

} // namespace

TEST_F(HelperServiceTest, CallsSucceedOnlyWithTheExactAnswerInTime)
{
    HelperServiceClient client(m_peer.port());
    EXPECT_TRUE(ping(client));

    struct Case
    {
        const char *name;
        QJsonObject setup; // a scripted route or a fault for /ping
        bool route;
    };
    const Case cases[] = {
        {"another handshake",
         {{"path", "/ping"}, {"body", "1234567"}, {"content_type", "text/plain"}},
         true},
        {"handshake with more",
         {{"path", "/ping"}, {"body", "5273918\n"}, {"content_type", "text/plain"}},
         true},
        {"error status", {{"path", "/ping"}, {"status", 500}}, false},
        {"closed without answer", {{"path", "/ping"}, {"close", true}}, false},
    };
    for (const Case &c : cases) {
        m_peer.reset();
        m_peer.control(c.route ? QStringLiteral("route") : QStringLiteral("fault"), c.setup);
        EXPECT_FALSE(ping(client)) << c.name;
    }

    // Too slow: false when the limit passes, not when the answer comes.
    m_peer.reset();
    m_peer.fault({{"path", "/ping"}, {"delay_ms", 1500}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ping(client));
    EXPECT_GE(clock.elapsed(), timings().helperServiceTimeout.count() - 5);
    EXPECT_LT(clock.elapsed(), 1400);

    // Nobody listening.
    HelperServiceClient nobody(closedPort());
    EXPECT_FALSE(ping(nobody));
}

TEST_F(HelperServiceTest, StartSendsPathThenArgAndStopEndsTheCore)
{
    HelperServiceClient client(m_peer.port());
    const QString core = QStringLiteral(TALV_CORE_PEER);
    // The port of a server nobody accepts on: the core tries to connect and gives up.
    const auto started = await<bool>(
        [&](QObject *c, auto done) { client.startCore(core, QStringLiteral("4711"), c, done); });
    ASSERT_TRUE(started);
    EXPECT_TRUE(*started);
    const QList<QJsonObject> starts = m_peer.journalFor(QStringLiteral("/start"));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts.first().value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(starts.first().value("body").toString(),
              QStringLiteral(R"({"path":"%1","arg":"4711"})").arg(core));
    EXPECT_EQ(m_peer.read(QStringLiteral("helper")).value("last_arg").toString(), "4711");

    const auto stopped = await<bool>([&](QObject *c, auto done) { client.stopCore(c, done); });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(*stopped);
    EXPECT_FALSE(m_peer.read(QStringLiteral("helper")).value("running").toBool());

    // A 200 with a text is a refusal.
    m_peer.control(
        QStringLiteral("route"),
        {{"method", "POST"}, {"path", "/start"}, {"body", "busy"}, {"content_type", "text/plain"}});
    const auto refused = await<bool>(
        [&](QObject *c, auto done) { client.startCore(core, QStringLiteral("4711"), c, done); });
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
}

TEST_F(HelperServiceTest, StatusFollowsServiceControlAndPing)
{
    HelperServiceClient client(m_peer.port());
    struct Case
    {
        const char *name;
        std::uint32_t exitCode;
        const char *output;
        QJsonObject pingFault; // empty: /ping answers right
        std::optional<WindowsHelperServiceStatus> expected;
    };
    const char *running = "        STATE              : 4  RUNNING\n";
    const Case cases[] = {
        {"not installed", 1060, "does not exist", {}, WindowsHelperServiceStatus::none},
        {"stopped",
         0,
         "        STATE              : 1  STOPPED\n",
         {},
         WindowsHelperServiceStatus::presence},
        {"running", 0, running, {}, WindowsHelperServiceStatus::running},
        {"running, ping slow",
         0,
         running,
         {{"path", "/ping"}, {"delay_ms", 1500}},
         WindowsHelperServiceStatus::presence},
        {"running, ping fails",
         0,
         running,
         {{"path", "/ping"}, {"status", 503}},
         WindowsHelperServiceStatus::presence},
    };
    for (const Case &c : cases) {
        m_peer.reset();
        if (!c.pingFault.isEmpty())
            m_peer.fault(c.pingFault);
        ScriptedServiceControl::Script script;
        script.scExitCode = c.exitCode;
        script.scOutput = c.output;
        auto control = std::make_unique<ScriptedServiceControl>(script);
        ScriptedServiceControl *view = control.get();
        HelperServiceManager manager(client, std::move(control),
                                     QString::fromStdString(helperPath));
        const auto status = await<Result<WindowsHelperServiceStatus>>(
            [&](QObject *ctx, auto done) { manager.queryHelperService(ctx, done); });
        ASSERT_TRUE(status) << c.name;
        ASSERT_TRUE(status->ok()) << c.name;
        EXPECT_EQ(status->value(), *c.expected) << c.name;
        EXPECT_EQ(view->runs().front(),
                  (std::vector<std::string>{"sc", "query", "VantorHelperService"}))
            << c.name;
        // The ping is asked only of a service that reports running.
        EXPECT_EQ(m_peer.journalFor(QStringLiteral("/ping")).size(),
                  std::string(c.output).find("RUNNING") != std::string::npos ? 1 : 0)
            << c.name;
    }

    // sc that cannot be run at all is a failure, not a status.
    ScriptedServiceControl::Script broken;
    broken.scStarts = false;
    HelperServiceManager manager(client, std::make_unique<ScriptedServiceControl>(broken),
                                 QString::fromStdString(helperPath));
    const auto status = await<Result<WindowsHelperServiceStatus>>(
        [&](QObject *ctx, auto done) { manager.queryHelperService(ctx, done); });
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->ok());
}

TEST_F(HelperServiceTest, InstallCommandForEachStatusAndAuthorisationCodes)
{
    HelperServiceClient client(m_peer.port());
    const std::string sc = "C:\\Windows\\System32\\sc.exe";
    const std::string create = sc +
                               " create VantorHelperService binPath= \"\\\"C:\\Program Files "
                               "^(x86^)\\TALVERO\\TALVEROHelperService.exe\\\"\" start= auto && " +
                               sc + " start VantorHelperService";
    struct Case
    {
        const char *name;
        std::uint32_t scExit;
        const char *scOutput;
        std::int64_t elevated;
        AuthorizeCode expected;
        std::optional<std::string> parameters; // nullopt: nothing launched
    };
    const Case cases[] = {
        {"not installed", 1060, "", 42, AuthorizeCode::success, "/c " + create},
        {"stopped", 0, "STATE : 1 STOPPED", 33, AuthorizeCode::success,
         "/c " + sc + " delete VantorHelperService /force && " + create},
        {"declined", 1060, "", 32, AuthorizeCode::error, "/c " + create},
        {"failed launch", 0, "STATE : 1 STOPPED", 0, AuthorizeCode::error,
         "/c " + sc + " delete VantorHelperService /force && " + create},
        {"running", 0, "STATE : 4 RUNNING", 42, AuthorizeCode::none, std::nullopt},
    };
    for (const Case &c : cases) {
        m_peer.reset();
        ScriptedServiceControl::Script script;
        script.scExitCode = c.scExit;
        script.scOutput = c.scOutput;
        script.elevatedResult = c.elevated;
        auto control = std::make_unique<ScriptedServiceControl>(script);
        ScriptedServiceControl *view = control.get();
        HelperServiceManager manager(client, std::move(control),
                                     QString::fromStdString(helperPath));
        SystemManager system(manager, client);
        QElapsedTimer clock;
        clock.start();
        const auto code =
            await<AuthorizeCode>([&](QObject *ctx, auto done) { system.authorizeCore(ctx, done); });
        ASSERT_TRUE(code) << c.name;
        EXPECT_EQ(*code, c.expected) << c.name;
        if (c.parameters) {
            EXPECT_EQ(view->elevatedParameters(),
                      std::vector<std::string>{"cmd.exe " + *c.parameters})
                << c.name;
            EXPECT_EQ(view->runsOf("netstat"), 1) << c.name; // the port is freed first
            // The answer comes only after the wait that follows the launch.
            EXPECT_GE(clock.elapsed(), timings().helperInstallWait.count() - 2) << c.name;
        } else {
            // A running service is left as it is: no port clean-up, no launch.
            EXPECT_TRUE(view->elevatedParameters().empty()) << c.name;
            EXPECT_EQ(view->runsOf("netstat"), 0) << c.name;
        }
    }
}

TEST_F(HelperServiceTest, HelperPathsThatCmdWouldReadOtherwiseAreRefused)
{
    struct Case
    {
        std::string path;
        std::optional<std::string> binPath; // what follows "binPath= "; nullopt: refused
    };
    const Case cases[] = {
        {"C:\\TALVERO\\TALVEROHelperService.exe",
         "\"\\\"C:\\TALVERO\\TALVEROHelperService.exe\\\"\""},
        {"C:\\A&B|C<D>E\\h.exe", "\"\\\"C:\\A^&B^|C^<D^>E\\h.exe\\\"\""},
        {"C:\\100%\\h.exe", std::nullopt},
        {"C:\\%PATH%\\h.exe", std::nullopt},
        {"C:\\a\"b\\h.exe", std::nullopt},
        {"C:\\a^b\\h.exe", std::nullopt},
        {"C:\\line\nbreak\\h.exe", std::nullopt},
        {"", std::nullopt},
        {"C:\\folder\\", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<std::string> parameters = HelperServiceCommand::installParameters(
            false, "VantorHelperService", c.path, "C:\\Windows\\System32");
        if (!c.binPath) {
            EXPECT_FALSE(parameters) << c.path;
            continue;
        }
        ASSERT_TRUE(parameters) << c.path;
        EXPECT_EQ(
            *parameters,
            "/c C:\\Windows\\System32\\sc.exe create VantorHelperService binPath= " + *c.binPath +
                " start= auto && C:\\Windows\\System32\\sc.exe start "
                "VantorHelperService");
    }
    const char *systemFolder = "C:\\Windows\\System32";
    EXPECT_FALSE(
        HelperServiceCommand::installParameters(false, "Bad Name", "C:\\h.exe", systemFolder));
    EXPECT_FALSE(
        HelperServiceCommand::installParameters(false, "x&&calc", "C:\\h.exe", systemFolder));
    // sc is named by its full path in the system folder; a folder cmd could read otherwise, or
    // none at all, refuses the command instead of leaving sc to cmd's search.
    for (const char *folder : {"", "System32", "C:\\Program Files\\sys", "C:\\a&b", "C:\\%x%"})
        EXPECT_FALSE(HelperServiceCommand::installParameters(false, "VantorHelperService",
                                                             "C:\\h.exe", folder))
            << folder;

    // A refused path launches nothing: the authorisation fails.
    HelperServiceClient client(m_peer.port());
    ScriptedServiceControl::Script script;
    script.scExitCode = 1060;
    auto control = std::make_unique<ScriptedServiceControl>(script);
    ScriptedServiceControl *view = control.get();
    HelperServiceManager manager(client, std::move(control), QStringLiteral("C:\\%TEMP%\\h.exe"));
    SystemManager system(manager, client);
    const auto code =
        await<AuthorizeCode>([&](QObject *ctx, auto done) { system.authorizeCore(ctx, done); });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, AuthorizeCode::error);
    EXPECT_TRUE(view->elevatedParameters().empty());
}

TEST_F(HelperServiceTest, PortCleanUpEndsOnlyOurOwnHelper)
{
    const std::string netstat =
        "\r\nActive Connections\r\n\r\n"
        "  Proto  Local Address          Foreign Address        State           PID\r\n"
        "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       948\r\n"
        "  TCP    127.0.0.1:47890        0.0.0.0:0              LISTENING       4100\r\n"
        "  TCP    127.0.0.1:47890        0.0.0.0:0              LISTENING       abc\r\n"
        "  TCP    127.0.0.1:52000        127.0.0.1:47890        ESTABLISHED     77\r\n"
        "  TCP    127.0.0.1:61000        127.0.0.1:47890        LISTENING       78\r\n"
        "  TCP    [::1]:47890            [::]:0                 LISTENING       5200\r\n"
        "  TCP    127.0.0.1:47890        0.0.0.0:0              LISTENING       6300\r\n"
        "  TCP    127.0.0.1:47890        0.0.0.0:0              LISTENING       7400";
    EXPECT_EQ(HelperServiceCommand::listeningPids(netstat, 47890),
              (std::vector<std::int64_t>{4100, 5200, 6300, 7400}));
    EXPECT_TRUE(HelperServiceCommand::listeningPids(netstat, 4789).empty());

    ScriptedServiceControl::Script script;
    script.netstatOutput = netstat;
    // Our helper (path in another spelling), another program, our helper's name only (the
    // system did not give the path), and a process the system tells nothing about.
    script.images[4100] = {"c:/program files (x86)/talvero/talveroHelperService.EXE",
                           "TALVEROHelperService.exe"};
    script.images[5200] = {"C:\\Tools\\other-server.exe", "other-server.exe"};
    script.images[6300] = {"", "TALVEROHelperService.exe"};
    HelperServiceClient client(47890);
    auto control = std::make_unique<ScriptedServiceControl>(script);
    ScriptedServiceControl *view = control.get();
    HelperServiceManager manager(client, std::move(control), QString::fromStdString(helperPath));
    const auto ended = await<Result<QList<qint64>>>(
        [&](QObject *ctx, auto done) { manager.freeHelperPort(ctx, done); });
    ASSERT_TRUE(ended);
    ASSERT_TRUE(ended->ok());
    EXPECT_EQ(ended->value(), (QList<qint64>{4100, 6300}));
    const std::vector<std::vector<std::string>> runs = view->runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"netstat", "-ano"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"taskkill", "/PID", "4100", "/F"}));
    EXPECT_EQ(runs[2], (std::vector<std::string>{"taskkill", "/PID", "6300", "/F"}));
}
