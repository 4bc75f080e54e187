// The client end to end with the shipped core beside it (not the stand-in): the service's
// subscription lists nodes served by v2ray on 127.0.0.1; signed in and connected through the
// widgets, a page fetched through the system proxy's port arrives through the selected node, and
// the node cards show the latencies the core measured.

#include "runner/session/client_session.h"
#include "shipped_core/support/page_server.h"
#include "shipped_core/support/proxy_fetch.h"
#include "shipped_core/support/upstream_servers.h"

#include "records/clash_config.h"

#include <QTcpServer>

using namespace talv::test;

namespace {

class ShippedCoreEndToEndTest : public ClientEndToEndTest
{
protected:
    // The program as it ships: a copy of it, its library folder, and the shipped core beside it,
    // with a free mixed port in the client's stored core settings; returns that port.
    quint16 useShippedProgram()
    {
        const QString folder = path(QStringLiteral("program"));
        const QString built = QFileInfo(QStringLiteral(TALV_PROGRAM)).absolutePath();
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TALV_PROGRAM), folder + QStringLiteral("/TALVERO")));
        EXPECT_TRUE(QFile::link(built + QStringLiteral("/data"), folder + QStringLiteral("/data")));
        EXPECT_TRUE(QFile::link(QStringLiteral(TALV_SHIPPED_CORE),
                                folder + QStringLiteral("/TALVEROCore")));
        program = folder + QStringLiteral("/TALVERO");

        const quint16 mixedPort = quietLoopbackPort();
        talv::ClashConfig clashConfig;
        clashConfig.setMixedPort(mixedPort);
        EXPECT_TRUE(QDir().mkpath(clientHome()));
        EXPECT_TRUE(writeFile(
            clientHome() + QStringLiteral("/preferences.json"),
            QJsonDocument(
                QJsonObject{{"clash_config", QString::fromUtf8(clashConfig.toJson().toJsonText())}})
                .toJson()));
        return mixedPort;
    }

    // The service's subscription for the account: `yaml`.
    void serveSubscription(const QByteArray &yaml)
    {
        peer.control(
            QStringLiteral("subscription"),
            {{"path", "/sub/e2e"},
             {"body", QString::fromUtf8(yaml)},
             {"headers", QJsonArray{QJsonArray{"subscription-userinfo",
                                               "upload=1; download=2; total=30; expire=40"}}}});
    }
};

TEST_F(ShippedCoreEndToEndTest, TheShippedCoreCarriesAPageThroughTheSelectedNode)
{
    UpstreamServers upstream;
    QString error;
    ASSERT_TRUE(upstream.start(&error)) << qPrintable(error);
    PageServer pages;
    const quint16 mixedPort = useShippedProgram();
    ASSERT_FALSE(HasFailure());

    const QByteArray yaml =
        "mixed-port: 7890\nmode: rule\nproxies:\n  - " +
        upstream.node(QStringLiteral("本地 SS"), QStringLiteral("ss")) + "\n  - " +
        upstream.node(QStringLiteral("本地 Trojan"), QStringLiteral("trojan")) +
        "\nproxy-groups:\n  - {name: 节点选择, type: select, proxies: [本地 SS, "
        "本地 Trojan]}\nrules:\n  - MATCH,节点选择\n";
    serveSubscription(yaml);

    const QJsonArray script =
        joined(signInThroughTheForm(email, QStringLiteral("pass-e2e")),
               {
                   click(QStringLiteral("connectButton")),
                   wait(QStringLiteral("property:connectButton.label=断开连接")),
                   wait(QStringLiteral("connected")),
                   checkpoint(QStringLiteral("connected")),
                   click(QStringLiteral("connectButton")),
                   wait(QStringLiteral("property:connectButton.label=一键加速")),
                   wait(QStringLiteral("stopped")),
                   checkpoint(QStringLiteral("stopped")),
                   QJsonObject{{"do", "exit"}},
               });
    startClient(script);

    QString systemPort;
    ProxyFetch::Result connected;
    ProxyFetch::Result stopped;
    int throughNode = -1;
    runToEnd([&](const QJsonObject &point) {
        const QString name = point.value(QStringLiteral("name")).toString();
        if (name == QLatin1String("connected")) {
            systemPort =
                gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"));
            connected =
                ProxyFetch::fetch(ProxyFetch::Entry::httpProxy, quint16(systemPort.toUInt()),
                                  QStringLiteral("127.0.0.1"), pages.port(), "/through");
            (void)QTest::qWaitFor(
                [&] { return upstream.connectionsThrough(QStringLiteral("ss"), pages.port()) > 0; },
                5000);
            throughNode = upstream.connectionsThrough(QStringLiteral("ss"), pages.port());
        } else if (name == QLatin1String("stopped")) {
            stopped = ProxyFetch::fetch(ProxyFetch::Entry::httpProxy, mixedPort,
                                        QStringLiteral("127.0.0.1"), pages.port(), "/after");
        }
    });
    expectCleanExit();

    EXPECT_EQ(systemPort, QString::number(mixedPort));
    ASSERT_TRUE(connected.ok) << connected.error.constData() << qPrintable(log());
    EXPECT_EQ(connected.body, QByteArray("page /through got 0"));
    // It came through the group's first node, and through no other.
    EXPECT_EQ(throughNode, 1);
    EXPECT_EQ(upstream.connectionsThrough(QStringLiteral("trojan"), pages.port()), 0);
    // Disconnected: nothing listens on the mixed port any more.
    EXPECT_FALSE(stopped.ok);
}

TEST_F(ShippedCoreEndToEndTest, TheNodeCardsShowWhatTheShippedCoreMeasured)
{
    UpstreamServers upstream;
    QString error;
    ASSERT_TRUE(upstream.start(&error)) << qPrintable(error);
    PageServer target;
    useShippedProgram();
    ASSERT_FALSE(HasFailure());

    // The main group names its own test URL; one node's server is gone.
    quint16 gonePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        gonePort = probe.serverPort();
    }
    const QByteArray testUrl =
        "http://127.0.0.1:" + QByteArray::number(target.port()) + "/generate";
    serveSubscription("mixed-port: 7890\nmode: rule\nproxies:\n  - " +
                      upstream.node(QStringLiteral("本地 SS"), QStringLiteral("ss")) +
                      "\n  - {name: 本地 断开, type: ss, server: 127.0.0.1, port: " +
                      QByteArray::number(gonePort) + ", cipher: aes-128-gcm, password: x}" +
                      "\nproxy-groups:\n  - {name: 节点选择, type: select, url: \"" + testUrl +
                      "\", proxies: [本地 SS, 本地 断开]}\nrules:\n  - MATCH,节点选择\n");

    const QJsonArray script =
        joined(signInAndShowHome(email, QStringLiteral("pass-e2e")),
               {
                   click(QStringLiteral("tabProxy")),
                   wait(QStringLiteral("widget:DesktopProxyPage")),
                   wait(QStringLiteral("property:DesktopProxyPage.shownCount=2")),
                   // The first test may run while the engine still starts (a loaded machine
                   // can take seconds): it ends with a figure or a time-out on every card.
                   click(QStringLiteral("speedTestButton")),
                   wait(QStringLiteral("item:nodeGrid/本地 断开=超时"), 30000),
                   wait(QStringLiteral("item:nodeGrid/本地 SS~^([0-9]+ms|超时)$"), 30000),
                   // With the engine up, the working node's figure is measured.
                   click(QStringLiteral("speedTestButton")),
                   wait(QStringLiteral("item:nodeGrid/本地 SS~^[0-9]+ms$"), 30000),
                   wait(QStringLiteral("item:nodeGrid/本地 断开=超时")),
                   checkpoint(QStringLiteral("tested")),
                   QJsonObject{{"do", "exit"}},
               });
    startClient(script);
    int targetRequests = -1;
    runToEnd([&](const QJsonObject &) { targetRequests = target.requests(); });
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());
    // The figures came from requests to the group's URL through the working node.
    EXPECT_GE(targetRequests, 1);
    EXPECT_GE(upstream.connectionsThrough(QStringLiteral("ss"), target.port()), 1);
}

} // namespace
