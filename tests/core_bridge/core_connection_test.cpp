// The connection's life: requests made before the core connects, a newer connection of the core,
// connections that do not come from the core, a core that dies or floods its output, stop and
// restart.
#include "support/core_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>

using namespace talv;
using namespace talv::test;
using namespace std::chrono_literals;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Runs the core the way a privileged helper would: its own process, not our child.
class HelperLikeHost final : public CoreHost
{
public:
    explicit HelperLikeHost(bool accepts) : m_accepts(accepts) {}
    ~HelperLikeHost() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    void startCore(const QString &program, quint16 port, Done<> done) override
    {
        ++starts;
        if (!m_accepts) {
            done(failed(QStringLiteral("declined")));
            return;
        }
        m_process.start(program, {QString::number(port)});
        m_process.waitForStarted(5000);
        done(succeeded());
    }
    void stopCore(Done<> done) override
    {
        ++stops;
        done(succeeded());
    }

    int starts = 0;
    int stops = 0;

private:
    bool m_accepts;
    QProcess m_process;
};

} // namespace

TEST_F(CoreChannelTest, BindsLoopbackAndLogsTheFixedLine)
{
    auto service = startService();
    ASSERT_NE(service->port(), 0);
    EXPECT_TRUE(logContains(
        QStringLiteral("MacOS 绑定server：127.0.0.1 ---- port:%1").arg(service->port())));
    EXPECT_GT(service->childPid(), 0);
}

TEST_F(CoreChannelTest, RequestsBeforeTheConnectionGoOutInOrderButEndedOnesNever)
{
    CoreServiceOptions options;
    options.startCoreOnConstruction = false;
    auto service = startService(std::move(options), false);

    InvokeOptions<QString> patient;
    patient.timeout = 10s;
    const auto a = service->invoke<QString>(ActionMethod::validateConfig, JsonValue("A"), patient);
    // These end by their time-out before the core is there: a stale shutdown must never reach it.
    const auto staleShutdown = service->shutdown();
    const auto staleInit = service->initClash(QStringLiteral("/nowhere"));
    const auto b = service->invoke<QString>(ActionMethod::updateConfig, JsonValue("B"), patient);
    const auto c = service->invoke<QString>(ActionMethod::changeProxy, JsonValue("C"), patient);
    const auto stale = awaitCall(staleShutdown);
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->value || stale->answered);
    ASSERT_TRUE(awaitCall(staleInit));

    QSignalSpy connected(service.get(), &CoreService::connected);
    service->startCore();
    ASSERT_TRUE(connected.wait(15000));
    const auto ra = awaitCall(a);
    const auto rb = awaitCall(b);
    const auto rc = awaitCall(c);
    ASSERT_TRUE(ra && rb && rc);
    EXPECT_TRUE(ra->answered && rb->answered && rc->answered);
    const auto alive = awaitCall(service->getIsInit());
    ASSERT_TRUE(alive);
    EXPECT_TRUE(alive->answered);
    EXPECT_FALSE(alive->value); // the stale initClash never arrived either
    EXPECT_EQ(receivedMethods(),
              QStringList({"validateConfig", "updateConfig", "changeProxy", "getIsInit"}));
    EXPECT_TRUE(logContains(staleShutdown.request() ? staleShutdown.request()->id()
                                                    : QStringLiteral("shutdown#")));
}

TEST_F(CoreChannelTest, ANewConnectionReplacesTheOldWhoseRepliesStillCount)
{
    // On getIsInit the core opens a second connection at once and answers on the first one a
    // little later, after the client has closed its side of it.
    writeScript(object(
        R"({"methods": {"getIsInit": {"reconnect": true, "delay_ms": 150, "data": true}}})"));
    auto service = startService();
    QSignalSpy connected(service.get(), &CoreService::connected);
    const auto call = service->getIsInit();
    ASSERT_TRUE(connected.wait(10000));

    // Requests made now go to the second connection.
    const auto afterwards = awaitCall(service->getTraffic());
    ASSERT_TRUE(afterwards);
    EXPECT_TRUE(afterwards->answered);
    const auto reply = awaitCall(call);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered);
    EXPECT_TRUE(reply->value);
    EXPECT_EQ(receivedMethods(1), QStringList({"getIsInit"}));
    EXPECT_EQ(receivedMethods(2), QStringList({"getTraffic"}));
    // The core saw the first connection end from our side before it answered on it.
    const QList<QJsonObject> events = journal();
    const auto ended = std::find_if(events.begin(), events.end(), [](const QJsonObject &e) {
        return e.value(QStringLiteral("connection")).toInt() == 1 &&
               e.value(QStringLiteral("event")).toString() == QLatin1String("ended");
    });
    EXPECT_NE(ended, events.end());
}

TEST_F(CoreChannelTest, ResetConnectionMakesLaterRequestsWaitForTheNextOne)
{
    auto service = startService();
    service->resetConnection();
    EXPECT_FALSE(service->isConnected());
    // The core sees our end of the connection close and ends; nothing answers any more.
    const auto unanswered = awaitCall(service->getIsInit());
    ASSERT_TRUE(unanswered);
    EXPECT_FALSE(unanswered->answered);
    EXPECT_TRUE(receivedMethods().isEmpty());
}

// A core stopped just before a start may have connected, unseen by the server yet, and ended: the
// system no longer knows whose that connection was. It must not pass for the new core's (it
// would end the wait for that core and swallow the requests written to it).
TEST_F(CoreChannelTest, AConnectionMadeBeforeAStartIsNotTakenForTheNewCore)
{
    CoreServiceOptions options;
    options.startCoreOnConstruction = false;
    options.checkPeer = false;
    auto service = startService(std::move(options), false);
    QTcpSocket earlier;
    earlier.connectToHost(QHostAddress::LocalHost, service->port());
    // Blocking: no event loop runs, so the server has not taken the connection yet.
    ASSERT_TRUE(earlier.waitForConnected(5000));
    earlier.disconnectFromHost();

    QSignalSpy connected(service.get(), &CoreService::connected);
    service->startCore();
    const auto reply = awaitCall(service->getIsInit());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered);
    EXPECT_EQ(connected.size(), 1);
    EXPECT_EQ(receivedMethods(), QStringList{QStringLiteral("getIsInit")});
}

TEST_F(CoreChannelTest, ConnectionsThatDoNotComeFromTheCoreAreClosed)
{
    auto service = startService();
    QSignalSpy rejected(service.get(), &CoreService::connectionRejected);
    QSignalSpy connected(service.get(), &CoreService::connected);

    // This test program is not the core: its connection is turned away and the core's stays.
    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress::LocalHost, service->port());
    ASSERT_TRUE(intruder.waitForConnected(5000));
    ASSERT_TRUE(rejected.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(connected.size(), 0);
    const auto reply = awaitCall(service->getIsInit());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered);
    EXPECT_TRUE(logContains(QStringLiteral("does not come from the core")));
}

TEST_F(CoreChannelTest, TrustedProcessesAndUncheckedServicesTakeAnyConnection)
{
    struct Case
    {
        const char *name;
        bool checkPeer;
        bool trustSelf;
    };
    for (const Case c : {Case{"trusted pid", true, true}, Case{"check off", false, false}}) {
        CoreServiceOptions options;
        options.startCoreOnConstruction = false;
        options.checkPeer = c.checkPeer;
        if (c.trustSelf)
            options.trustedPid = QCoreApplication::applicationPid();
        auto service = startService(std::move(options), false);
        QSignalSpy connected(service.get(), &CoreService::connected);
        QTcpSocket self;
        self.connectToHost(QHostAddress::LocalHost, service->port());
        ASSERT_TRUE(self.waitForConnected(5000)) << c.name;
        EXPECT_TRUE(connected.wait(5000)) << c.name;
        // The accepted connection carries requests.
        service->getIsInit();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return self.canReadLine() || self.waitForReadyRead(50); }, 5000))
            << c.name;
        EXPECT_TRUE(self.readLine().startsWith("{\"method\":\"getIsInit\"")) << c.name;
    }
}

TEST_F(CoreChannelTest, ACoreRunByAHostIsAcceptedByItsProgram)
{
    CoreServiceOptions options;
    auto host = std::make_unique<HelperLikeHost>(true);
    HelperLikeHost *hostView = host.get();
    options.host = std::move(host);
    auto service = startService(std::move(options));
    EXPECT_EQ(hostView->starts, 1);
    EXPECT_EQ(service->childPid(), 0); // not our child: accepted as a run of the core program
    const auto reply = awaitCall(service->initClash(QStringLiteral("/home")));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered && reply->value);

    bool stopped = false;
    QObject context;
    service->stopCore(&context, [&](const Result<> &) { stopped = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped; }, 10000));
    EXPECT_EQ(hostView->stops, 1);
    EXPECT_EQ(receivedMethods(), QStringList({"initClash", "shutdown"}));
}

TEST_F(CoreChannelTest, AHostThatDeclinesLeavesTheCoreToAChild)
{
    CoreServiceOptions options;
    auto host = std::make_unique<HelperLikeHost>(false);
    HelperLikeHost *hostView = host.get();
    options.host = std::move(host);
    auto service = startService(std::move(options));
    EXPECT_EQ(hostView->starts, 1);
    EXPECT_GT(service->childPid(), 0);
}

TEST_F(CoreChannelTest, ACrashedCoreLetsRequestsTimeOutAndARestartServesAgain)
{
    writeScript(object(R"({"methods": {"getTraffic": {"crash": true}}})"));
    auto service = startService();
    const auto crashed = awaitCall(service->getTraffic());
    const auto after = awaitCall(service->getIsInit());
    ASSERT_TRUE(crashed && after);
    EXPECT_FALSE(crashed->answered);
    EXPECT_EQ(crashed->value, QString());
    EXPECT_FALSE(after->answered || after->value);

    writeScript({});
    QSignalSpy connected(service.get(), &CoreService::connected);
    service->startCore();
    ASSERT_TRUE(connected.wait(15000));
    const auto again = awaitCall(service->getTraffic());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->answered);
}

TEST_F(CoreChannelTest, StopCoreShutsDownResetsAndKillsTheChild)
{
    writeScript(object(R"({"methods": {"shutdown": {"data": true, "exit": false}}})"));
    auto service = startService();
    const qint64 pid = service->childPid();
    ASSERT_GT(pid, 0);
    bool stopped = false;
    QObject context;
    service->stopCore(&context, [&](const Result<> &) { stopped = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped; }, 10000));
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(service->childPid(), 0);
    EXPECT_EQ(receivedMethods(), QStringList({"shutdown"}));

    // Started again on the same port.
    const quint16 port = service->port();
    QSignalSpy connected(service.get(), &CoreService::connected);
    service->startCore();
    ASSERT_TRUE(connected.wait(15000));
    EXPECT_EQ(service->port(), port);
    EXPECT_NE(service->childPid(), pid);
    EXPECT_TRUE(service->destroy());
}

TEST_F(CoreChannelTest, ACoreThatFloodsItsOutputStillAnswers)
{
    // 16 MiB on standard output before the answer: far more than a pipe holds, so the core only
    // gets to answer when we keep reading its output.
    writeScript(object(R"({"methods": {"getTraffic": {"stdout_bytes": 16777216}}})"));
    auto service = startService();
    InvokeOptions<QString> patient;
    patient.timeout = 20s;
    const auto reply =
        awaitCall(service->invoke<QString>(ActionMethod::getTraffic, {}, patient), 30000);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered);
    EXPECT_EQ(reply->value, QStringLiteral(R"({"up":1024,"down":4096})"));
}
