// The VPN service's worker on its own thread against the stand-in core library, with this test as
// the platform: it answers the worker's calls on "vpn", calls the worker there, and plays the main
// application's port.
#include "app/service_worker_thread.h"
#include "base/app_path.h"
#include "core_bridge/method_channel.h"
#include "core_bridge/port_registry.h"
#include "core_bridge/receive_port.h"
#include "core_bridge/vpn_plugin.h"
#include "support/core_library_peer.h"
#include "support/test_support.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace talv;
using namespace talv::test;

namespace {

const QString vpn = QLatin1String(VpnPlugin::channelName);

const QByteArray storedConfig =
    R"({"accessControl":{},"profiles":[{"id":"7","label":"Home ✓","autoUpdateDuration":0}],)"
    R"("currentProfileId":"7","vpnProps":{"enable":true,"systemProxy":false,"ipv6":true,)"
    R"("allowBypass":true},"networkProps":{"systemProxy":true,"bypassDomain":["*.lan"]}})";

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

QJsonObject objectOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The platform's VPN service: records the worker's calls on "vpn" (on this thread) and answers
// them as scripted; calls the worker on "vpn".
class Platform final : public QObject
{
public:
    Platform()
    {
        MethodChannel::setHandler(
            vpn, [this](const MethodCall &call, const MethodChannel::Reply &reply) {
                QMetaObject::invokeMethod(
                    this,
                    [this, call, reply] {
                        calls.append(call);
                        reply(answers.value(call.method, Result<QVariant>(true)));
                    },
                    Qt::QueuedConnection);
            });
    }
    ~Platform() override { MethodChannel::setHandler(vpn, {}); }

    [[nodiscard]] QStringList methods() const
    {
        QStringList names;
        for (const MethodCall &call : calls)
            names.append(call.method);
        return names;
    }
    [[nodiscard]] QList<QVariant> argumentsOf(const QString &method) const
    {
        QList<QVariant> found;
        for (const MethodCall &call : calls)
            if (call.method == method)
                found.append(call.arguments);
        return found;
    }

    // Calls the worker and waits for its answer.
    Result<QVariant> call(const QString &method, const QVariant &arguments = {})
    {
        std::optional<Result<QVariant>> answer;
        MethodChannel::invokeApplication(vpn, method, arguments, this, [&](Result<QVariant> reply) {
            answer = std::move(reply);
        });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
            return failed(QStringLiteral("no answer"));
        return *answer;
    }

    QList<MethodCall> calls;
    QHash<QString, Result<QVariant>> answers{
        {QStringLiteral("resolverProcess"), QVariant(QStringLiteral("org.example.mail"))}};
};

class ServiceWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        AppPath::setHomeFolderForTesting(m_home.path());
        const QByteArray preferences =
            QJsonDocument(QJsonObject{{QStringLiteral("config"), QString::fromUtf8(storedConfig)}})
                .toJson();
        ASSERT_TRUE(writeFile(AppPath::preferencesFile(), preferences));
    }

    void TearDown() override
    {
        m_worker.reset();
        AppPath::resetForTesting();
    }

    // Starts the worker with `arguments` on `library` and waits until its entry has returned;
    // the entry's error when it failed.
    std::optional<QString> startWorker(const QStringList &arguments, const QString &library)
    {
        ServiceWorkerOptions options;
        options.library = library;
        options.exit = [this](int code) { m_exitCode = code; };
        m_worker = std::make_unique<ServiceWorkerThread>(arguments, std::move(options));
        bool done = false;
        std::optional<QString> failure;
        QObject::connect(m_worker.get(), &ServiceWorkerThread::setUpDone, &m_platform,
                         [&] { done = true; });
        QObject::connect(m_worker.get(), &ServiceWorkerThread::setUpFailed, &m_platform,
                         [&](const QString &error) {
                             failure = error;
                             done = true;
                         });
        m_worker->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return failure;
    }

    // Waits until `function` has been called `count` times.
    bool waitForCalls(const CoreLibraryPeer &peer, const char *function, int count = 1)
    {
        return QTest::qWaitFor([&] { return peer.calls(QLatin1String(function)).size() >= count; },
                               5000);
    }

    QTemporaryDir m_home;
    Platform m_platform;
    std::unique_ptr<ServiceWorkerThread> m_worker;
    std::atomic<int> m_exitCode{-1};
};

} // namespace

TEST_F(ServiceWorkerTest, QuickStartTunTrafficDnsAndStop)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    ASSERT_EQ(startWorker({QStringLiteral("quick")}, peer.path()), std::nullopt);

    // The core started with the stored configuration; the VPN was started with the options the
    // core reported, then the core's listeners.
    ASSERT_TRUE(waitForCalls(peer, "startListener"));
    const QList<QStringList> starts = peer.calls(QStringLiteral("quickStart"));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0][0], AppPath::homeFolder());
    EXPECT_EQ(objectOf(starts[0][1]).value(QStringLiteral("profile-id")).toString(),
              QStringLiteral("7"));
    const QJsonObject state = objectOf(starts[0][2]);
    EXPECT_EQ(state.value(QStringLiteral("currentProfileName")).toString(), utf8("Home ✓"));
    EXPECT_TRUE(state.value(QStringLiteral("enable")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("bypassDomain")).toArray(),
              QJsonArray{QStringLiteral("*.lan")});
    EXPECT_TRUE(QFile::exists(AppPath::homeFile(QStringLiteral("GeoIP.dat"))));

    ASSERT_EQ(m_platform.methods(), QStringList{QStringLiteral("start")});
    const QString options = m_platform.argumentsOf(QStringLiteral("start"))[0]
                                .toMap()
                                .value(QStringLiteral("data"))
                                .toString();
    EXPECT_TRUE(options.startsWith(QLatin1String(
        R"({"enable":true,"port":7890,"accessControl":null,"allowBypass":true,)"
        R"("systemProxy":false,"bypassDomain":["*.lan"],"ipv4Address":"172.19.0.1/30",)")))
        << options.toStdString();

    // The interface is up: its descriptor reaches the core.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const Result<QVariant> started = m_platform.call(QStringLiteral("started"), pipe[0]);
    EXPECT_TRUE(started.ok());
    EXPECT_EQ(peer.calls(QStringLiteral("startTUN")),
              QList<QStringList>{{QString::number(pipe[0])}});
    ::close(pipe[0]);
    ::close(pipe[1]);

    // Traffic in the notification: the zero sample while the core reports none, then its counts.
    Result<QVariant> notification = m_platform.call(QStringLiteral("getStartForegroundParams"));
    EXPECT_EQ(notification->toString(), utf8(R"({"title":"Home ✓","content":"0B↑ 0B↓;"})"));
    peer.script("getTraffic", R"({"up":1572864,"down":512})");
    notification = m_platform.call(QStringLiteral("getStartForegroundParams"));
    EXPECT_EQ(notification->toString(), utf8(R"({"title":"Home ✓","content":"1.50MB↑ 512B↓;"})"));

    // A DNS change.
    EXPECT_TRUE(m_platform.call(QStringLiteral("dnsChanged"), QStringLiteral("10.0.0.53")).ok());
    EXPECT_EQ(peer.calls(QStringLiteral("updateDns")),
              QList<QStringList>{{QStringLiteral("10.0.0.53")}});

    // The core's requests: a socket to protect, a connection whose process the platform names.
    peer.post("invoke", R"({"type":"protect","data":{"id":"s1","value":33}})");
    peer.post("invoke", R"({"type":"process","data":{"id":"c1","metadata":{"uid":0,)"
                        R"("network":"tcp","sourceIP":"10.0.0.2","sourcePort":"5000",)"
                        R"("destinationIP":"1.1.1.1","destinationPort":"443","host":"x",)"
                        R"("process":"","remoteDestination":""}}})");
    ASSERT_TRUE(waitForCalls(peer, "setFdMap"));
    ASSERT_TRUE(waitForCalls(peer, "setProcessMap"));
    EXPECT_EQ(m_platform.argumentsOf(QStringLiteral("setProtect")),
              (QList<QVariant>{QVariantMap{{QStringLiteral("fd"), 33}}}));
    EXPECT_EQ(peer.calls(QStringLiteral("setFdMap")), QList<QStringList>{{QStringLiteral("s1")}});
    EXPECT_EQ(peer.calls(QStringLiteral("setProcessMap")),
              QList<QStringList>{{QStringLiteral(R"({"id":"c1","value":"org.example.mail"})")}});

    // A garbage collection goes to the worker's core channel, not to the library.
    const qsizetype before = peer.journal().size();
    EXPECT_TRUE(m_platform.call(QStringLiteral("gc")).ok());
    EXPECT_EQ(peer.journal().size(), before);

    // The platform ends the worker: the library's later posts are refused, nothing crashes.
    m_worker.reset();
    EXPECT_FALSE(m_platform.call(QStringLiteral("getStartForegroundParams")).ok());
    peer.post("invoke", R"({"type":"protect","data":{"id":"s2","value":34}})");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QStringList> posts = peer.calls(QStringLiteral("post"));
        return !posts.isEmpty() && posts.last().first() == QLatin1String("invoke") &&
               posts.last().last() == QLatin1String("refused");
    }));
    EXPECT_EQ(peer.calls(QStringLiteral("setFdMap")).size(), 1);
    EXPECT_EQ(peer.outstanding(), 0);
    EXPECT_TRUE(peer.calls(QStringLiteral("freeCString")).isEmpty());
    EXPECT_EQ(m_exitCode, -1);
}

TEST_F(ServiceWorkerTest, QuickStartTheCoreRefusesStopsTheVpnAndEndsTheProcess)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    peer.script("quickStart", "the profile does not parse");
    ASSERT_EQ(startWorker({QStringLiteral("quick")}, peer.path()), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 5000));
    EXPECT_EQ(m_platform.methods(), QStringList{QStringLiteral("stop")});
    EXPECT_TRUE(peer.calls(QStringLiteral("getAndroidVpnOptions")).isEmpty());
    EXPECT_TRUE(peer.calls(QStringLiteral("startListener")).isEmpty());
}

TEST_F(ServiceWorkerTest, BadInputFailsItsOwnStepAndTheWorkerKeepsServing)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    // VPN options of the wrong shape: the quick start ends before "start".
    peer.script("getAndroidVpnOptions", R"({"enable":true,"port":"7890"})");
    ASSERT_EQ(startWorker({QStringLiteral("quick")}, peer.path()), std::nullopt);
    ASSERT_TRUE(waitForCalls(peer, "getAndroidVpnOptions"));

    // Invoke messages that do not read are dropped one by one; the valid one after them is served.
    for (const char *message :
         {"not json", "[1]", R"({"type":"other","data":{}})", R"({"data":{"id":"a","value":1}})",
          R"({"type":"protect","data":{"value":1}})", R"({"type":"protect","data":"s1"})",
          R"({"type":"process","data":{"id":"c1","metadata":{}}})",
          R"({"type":"protect","data":{"id":"s9","value":9.75}})"})
        peer.post("invoke", message);
    ASSERT_TRUE(waitForCalls(peer, "setFdMap"));
    EXPECT_EQ(m_platform.argumentsOf(QStringLiteral("setProtect")),
              (QList<QVariant>{QVariantMap{{QStringLiteral("fd"), 9}}}));
    EXPECT_EQ(peer.calls(QStringLiteral("setFdMap")), QList<QStringList>{{QStringLiteral("s9")}});
    EXPECT_TRUE(m_platform.argumentsOf(QStringLiteral("resolverProcess")).isEmpty());

    // Calls of the platform whose step fails are answered with the failure.
    struct Case
    {
        const char *function; // scripted result, or null for no script
        const char *text;
        QString method;
        QVariant argument;
        const char *error; // null: the call succeeds
    };
    const Case cases[] = {
        {"startTUN", "soon", QStringLiteral("started"), 5, "startTUN returned no start time: soon"},
        {"startTUN", "99999999999999999", QStringLiteral("started"), 5,
         "startTUN returned no start time: 99999999999999999"},
        {"startTUN", "", QStringLiteral("started"), 5, nullptr},
        {nullptr, nullptr, QStringLiteral("started"), QStringLiteral("5"),
         "started: no file descriptor"},
        {"getTraffic",
         "up: 1",
         QStringLiteral("getStartForegroundParams"),
         {},
         "the reply is not JSON"},
        {"getTraffic",
         R"({"up":"1","down":2})",
         QStringLiteral("getStartForegroundParams"),
         {},
         "expected a whole number, got a text"},
        {"getTraffic", "", QStringLiteral("getStartForegroundParams"), {}, nullptr},
        {"startTUN", "17660\xff", QStringLiteral("started"), 5,
         "startTUN returned a text that is not UTF-8"},
        {"getCurrentProfileName",
         "Caf\xe9",
         QStringLiteral("getStartForegroundParams"),
         {},
         "getCurrentProfileName returned a text that is not UTF-8"},
        {"getCurrentProfileName",
         nullptr,
         QStringLiteral("getStartForegroundParams"),
         {},
         "getCurrentProfileName returned no text"},
        {nullptr, nullptr, QStringLiteral("noSuchMethod"), 1, nullptr},
    };
    for (const Case &c : cases) {
        if (c.function)
            peer.script(c.function, c.text);
        const Result<QVariant> reply = m_platform.call(c.method, c.argument);
        if (c.error) {
            ASSERT_FALSE(reply.ok()) << c.method.toStdString();
            EXPECT_TRUE(reply.error().message.contains(QLatin1String(c.error)))
                << reply.error().message.toStdString() << " / " << c.error;
        } else {
            EXPECT_TRUE(reply.ok()) << reply.error().message.toStdString();
        }
    }
    EXPECT_FALSE(m_platform.methods().contains(QStringLiteral("start")));
    EXPECT_TRUE(peer.calls(QStringLiteral("startListener")).isEmpty());
    EXPECT_EQ(peer.outstanding(), 0);
}

TEST_F(ServiceWorkerTest, LibraryLackingStartTunFailsTheStartedCallNamingIt)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER_PARTIAL));
    ASSERT_EQ(startWorker({QStringLiteral("quick")}, peer.path()), std::nullopt);
    ASSERT_TRUE(waitForCalls(peer, "startListener"));
    const Result<QVariant> started = m_platform.call(QStringLiteral("started"), 42);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(),
              failed(QStringLiteral("the core library has no function \"startTUN\"")));
    EXPECT_TRUE(m_platform.call(QStringLiteral("dnsChanged"), QStringLiteral("1.1.1.1")).ok());
    EXPECT_EQ(peer.calls(QStringLiteral("updateDns")).size(), 1);
}

TEST_F(ServiceWorkerTest, LibraryThatCannotBeOpenedStopsTheSetUp)
{
    const std::optional<QString> failure =
        startWorker({QStringLiteral("quick")}, m_home.filePath(QStringLiteral("libclash.so")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QLatin1String("cannot open the core library: ")));
    // Nothing was set up: the platform's calls find no handler.
    EXPECT_FALSE(m_platform.call(QStringLiteral("getStartForegroundParams")).ok());
    EXPECT_TRUE(m_platform.calls.isEmpty());
}

TEST_F(ServiceWorkerTest, WithoutQuickTheWorkerRelaysForThePublishedMainPort)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    ReceivePort main;
    QList<QVariant> received;
    QObject::connect(&main, &ReceivePort::received, &main,
                     [&](const QVariant &message) { received.append(message); });
    const QString name = QLatin1String(ServiceWorker::mainPortName);
    ASSERT_TRUE(PortRegistry::registerPortWithName(main.id(), name));
    const std::optional<QString> failure = startWorker({}, peer.path());
    PortRegistry::removePortNameMapping(name);
    ASSERT_EQ(failure, std::nullopt);

    // The worker's first message is its request port.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    ASSERT_TRUE(received[0].canConvert<SendPort>());
    const SendPort requests = received[0].value<SendPort>();
    EXPECT_TRUE(
        requests.send(QStringLiteral(R"({"id":"getTraffic#1","method":"getTraffic","data":""})")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].toString(),
              QStringLiteral(R"({"data":"","id":"getTraffic#1","method":"getTraffic"})"));

    // The core's pushed messages reach the main port unchanged.
    peer.post("message", utf8(R"({"type":"log","data":"ü"})").toUtf8().constData());
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(received[2].toString(), utf8(R"({"type":"log","data":"ü"})"));
    EXPECT_TRUE(peer.calls(QStringLiteral("quickStart")).isEmpty());
    EXPECT_EQ(peer.calls(QStringLiteral("attachInvokePort")).size(), 1);
}

TEST_F(ServiceWorkerTest, WithoutQuickAndNoMainPortOnlyTheInvokePortIsAttached)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    ASSERT_EQ(startWorker({}, peer.path()), std::nullopt);
    EXPECT_EQ(peer.calls(QStringLiteral("attachInvokePort")).size(), 1);
    EXPECT_TRUE(peer.calls(QStringLiteral("attachMessagePort")).isEmpty());
    EXPECT_TRUE(peer.calls(QStringLiteral("invokeAction")).isEmpty());
    peer.post("invoke", R"({"type":"protect","data":{"id":"s1","value":3}})");
    ASSERT_TRUE(waitForCalls(peer, "setFdMap"));
}
