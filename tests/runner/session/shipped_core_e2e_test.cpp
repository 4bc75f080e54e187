// The client end to end with the shipped core beside it (not the stand-in): the service's
// subscription lists nodes served by v2ray on 127.0.0.1; signed in and connected through the
// widgets, a page fetched through the system proxy's port arrives through the selected node.

#include "runner/session/client_session.h"
#include "shipped_core/support/page_server.h"
#include "shipped_core/support/proxy_fetch.h"
#include "shipped_core/support/upstream_servers.h"

#include "records/clash_config.h"

#include <QTcpServer>

using namespace talv::test;

namespace {

TEST_F(ClientEndToEndTest, TheShippedCoreCarriesAPageThroughTheSelectedNode)
{
    UpstreamServers upstream;
    QString error;
    ASSERT_TRUE(upstream.start(&error)) << qPrintable(error);
    PageServer pages;

    // The program as it ships: a copy of it, its library folder, and the shipped core beside it.
    const QString folder = path(QStringLiteral("program"));
    const QString built = QFileInfo(QStringLiteral(TALV_PROGRAM)).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALV_PROGRAM), folder + QStringLiteral("/TALVERO")));
    ASSERT_TRUE(QFile::link(built + QStringLiteral("/data"), folder + QStringLiteral("/data")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral(TALV_SHIPPED_CORE), folder + QStringLiteral("/TALVEROCore")));
    program = folder + QStringLiteral("/TALVERO");

    // A free port for the mixed port, in the client's stored core settings.
    quint16 mixedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        mixedPort = probe.serverPort();
    }
    talv::ClashConfig clashConfig;
    clashConfig.setMixedPort(mixedPort);
    ASSERT_TRUE(QDir().mkpath(clientHome()));
    ASSERT_TRUE(writeFile(
        clientHome() + QStringLiteral("/preferences.json"),
        QJsonDocument(
            QJsonObject{{"clash_config", QString::fromUtf8(clashConfig.toJson().toJsonText())}})
            .toJson()));

    const QByteArray yaml =
        "mixed-port: 7890\nmode: rule\nproxies:\n  - " +
        upstream.node(QStringLiteral("本地 SS"), QStringLiteral("ss")) + "\n  - " +
        upstream.node(QStringLiteral("本地 Trojan"), QStringLiteral("trojan")) +
        "\nproxy-groups:\n  - {name: 节点选择, type: select, proxies: [本地 SS, "
        "本地 Trojan]}\nrules:\n  - MATCH,节点选择\n";
    peer.control(
        QStringLiteral("subscription"),
        {{"path", "/sub/e2e"},
         {"body", QString::fromUtf8(yaml)},
         {"headers", QJsonArray{QJsonArray{"subscription-userinfo",
                                           "upload=1; download=2; total=30; expire=40"}}}});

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

} // namespace
