// The desktop form end to end through its screens: every step is a click or a key on the real
// widgets of the running program (sign-in form, home, connect, mode, proxy page, region, search,
// latency test, node, disconnect, sign-out, sign-in by QR code), and the test checks what reached
// the system proxy settings, the core and the service.

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

TEST_F(ClientEndToEndTest, DesktopScreensConnectSwitchPickAndDisconnect)
{
    const QJsonArray script = joined(
        signInThroughTheForm(email, QStringLiteral("pass-e2e")),
        {

            click(QStringLiteral("connectButton")),
            wait(QStringLiteral("property:connectButton.label=断开连接")),
            wait(QStringLiteral("connected")),
            checkpoint(QStringLiteral("connected")),

            click(QStringLiteral("modeDropdown")),
            wait(QStringLiteral("widget:modeItem1")),
            click(QStringLiteral("modeItem1")),
            wait(QStringLiteral("property:modeDropdown.currentLabel=全局模式")),

            click(QStringLiteral("tabProxy")),
            wait(QStringLiteral("widget:DesktopProxyPage")),
            wait(QStringLiteral("property:DesktopProxyPage.shownCount=3")),
            click(QStringLiteral("regionChip1")),
            wait(QStringLiteral("property:DesktopProxyPage.shownCount=2")),
            click(QStringLiteral("regionChip4")),
            wait(QStringLiteral("property:DesktopProxyPage.shownCount=0")),
            click(QStringLiteral("searchBox")),
            wait(QStringLiteral("widget:searchField")),
            QJsonObject{{"do", "type"}, {"widget", "searchField"}, {"text", "美国"}},
            wait(QStringLiteral("property:DesktopProxyPage.shownCount=1")),
            click(QStringLiteral("speedTestButton")),
            click(QStringLiteral("nodeGrid"), {{"item", "美国 01"}}),
            wait(QStringLiteral("node:美国 01")),
            checkpoint(QStringLiteral("picked")),

            click(QStringLiteral("tabHome")),
            wait(QStringLiteral("property:DesktopHomePage.currentNodeText=美国 01")),
            click(QStringLiteral("connectButton")),
            wait(QStringLiteral("property:connectButton.label=一键加速")),
            wait(QStringLiteral("stopped")),
            checkpoint(QStringLiteral("stopped")),

            // Signed out from the tools page, then in again with the phone confirming the QR code.
            click(QStringLiteral("tabTools")),
            wait(QStringLiteral("widget:logoutButton")),
            click(QStringLiteral("logoutButton")),
            wait(QStringLiteral("widget:logoutConfirm")),
            click(QStringLiteral("logoutConfirm")),
            wait(QStringLiteral("widget:DesktopLoginWindow")),
            click(QStringLiteral("loginModeToggle")),
            checkpoint(QStringLiteral("signedOut")),
            wait(QStringLiteral("widget:DesktopHomePage"), 30000),
            wait(QStringLiteral("property:planCard.shopLabel=立即续费")),
            checkpoint(QStringLiteral("again")),
            QJsonObject{{"do", "exit"}},
        });
    startClient(script);

    QMap<QString, QJsonObject> seen;
    QMap<QString, QString> proxy;
    runToEnd([&](const QJsonObject &point) {
        const QString name = point.value(QStringLiteral("name")).toString();
        seen.insert(name, point);
        proxy.insert(name,
                     name == QLatin1String("connected") ? proxyModeWhileConnected() : proxyMode());
        if (name == QLatin1String("signedOut")) {
            // The phone confirms every code the client is waiting on.
            const QJsonObject codes =
                peer.read(QStringLiteral("state")).value(QStringLiteral("qr")).toObject();
            for (auto it = codes.begin(); it != codes.end(); ++it) {
                if (it.value().toObject().value(QStringLiteral("status")).toString() !=
                    QLatin1String("confirmed"))
                    peer.control(
                        QStringLiteral("qr"),
                        {{"device_code", it.key()}, {"status", "confirmed"}, {"email", email}});
            }
        }
    });
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());

    // Home: the plan and the subscription came through the home page's own flow.
    EXPECT_FALSE(peer.journalFor(QStringLiteral("/api/v1/user/sub")).isEmpty());
    EXPECT_GT(seen.value(QStringLiteral("home")).value(QStringLiteral("groups")).toInt(), 0);
    EXPECT_EQ(proxy.value(QStringLiteral("home")), QStringLiteral("'none'"));
    // Connected by the button: the system proxy is on, the core runs.
    EXPECT_EQ(proxy.value(QStringLiteral("connected")), QStringLiteral("'manual'"));
    EXPECT_TRUE(seen.value(QStringLiteral("connected")).value(QStringLiteral("running")).toBool());
    // The mode drop-down switched the core to global; the node was picked in the global group.
    const QJsonObject picked = seen.value(QStringLiteral("picked"));
    EXPECT_EQ(picked.value(QStringLiteral("mode")).toString(), QStringLiteral("global"));
    EXPECT_EQ(picked.value(QStringLiteral("selectedNode")).toString(), QStringLiteral("美国 01"));
    bool changedInGlobal = false;
    bool tested = false;
    for (const QJsonObject &request : coreRequests(path(QStringLiteral("core.jsonl")))) {
        const QString method = request.value(QStringLiteral("method")).toString();
        const QString data = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"d", request.value(QStringLiteral("data"))}}).toJson());
        if (method == QLatin1String("changeProxy") && data.contains(QStringLiteral("GLOBAL")) &&
            data.contains(QStringLiteral("美国 01")))
            changedInGlobal = true;
        if (method == QLatin1String("asyncTestDelay"))
            tested = true;
    }
    EXPECT_TRUE(changedInGlobal) << qPrintable(
        coreMethods(path(QStringLiteral("core.jsonl"))).join(u' '));
    EXPECT_TRUE(tested);
    // Disconnected by the button: the system proxy is off, and it stays off after the exit.
    EXPECT_EQ(proxy.value(QStringLiteral("stopped")), QStringLiteral("'none'"));
    EXPECT_FALSE(seen.value(QStringLiteral("stopped")).value(QStringLiteral("running")).toBool());
    EXPECT_EQ(proxyMode(), QStringLiteral("'none'"));
    // Signed in with the form first, then by QR code: the plan showed again on a new home page.
    EXPECT_FALSE(peer.journalFor(QStringLiteral("/api/v1/auth/login")).isEmpty());
    EXPECT_TRUE(seen.contains(QStringLiteral("again")));
}

TEST_F(ClientEndToEndTest, DesktopNodeCardsAndTheHomeFigureShowTheMeasuredLatency)
{
    // The core measures 香港 01 at 45 ms and 日本 01 at 180 ms; 美国 01 cannot reach the target.
    const QJsonObject coreScript{
        {"methods",
         QJsonObject{{"asyncTestDelay",
                      QJsonObject{{"by_proxy", QJsonObject{
                                                   {"香港 01", QJsonObject{{"delay_value", 45}}},
                                                   {"日本 01", QJsonObject{{"delay_value", 180}}},
                                                   {"美国 01", QJsonObject{{"delay_value", -1}}},
                                               }}}}}}};
    const QJsonArray script =
        joined(signInAndShowHome(email, QStringLiteral("pass-e2e")),
               {
                   click(QStringLiteral("tabProxy")),
                   wait(QStringLiteral("widget:DesktopProxyPage")),
                   wait(QStringLiteral("property:DesktopProxyPage.shownCount=3")),
                   click(QStringLiteral("speedTestButton")),
                   wait(QStringLiteral("item:nodeGrid/香港 01=45ms")),
                   wait(QStringLiteral("item:nodeGrid/日本 01=180ms")),
                   wait(QStringLiteral("item:nodeGrid/美国 01=超时")),
                   click(QStringLiteral("nodeGrid"), {{"item", "日本 01"}}),
                   wait(QStringLiteral("node:日本 01")),
                   click(QStringLiteral("tabHome")),
                   wait(QStringLiteral("property:DesktopHomePage.latencyText=180ms")),
                   click(QStringLiteral("tabProxy")),
                   click(QStringLiteral("nodeGrid"), {{"item", "美国 01"}}),
                   wait(QStringLiteral("node:美国 01")),
                   click(QStringLiteral("tabHome")),
                   wait(QStringLiteral("property:DesktopHomePage.latencyText=超时")),
                   QJsonObject{{"do", "exit"}},
               });
    startClient(script, coreScript);
    runToEnd();
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());

    // Every test named its target to the core: the settings' URL, as the subscription's main
    // group names none.
    QStringList urls;
    for (const QJsonObject &request : coreRequests(path(QStringLiteral("core.jsonl")))) {
        if (request.value(QStringLiteral("method")).toString() != QLatin1String("asyncTestDelay"))
            continue;
        urls << QJsonDocument::fromJson(request.value(QStringLiteral("data")).toString().toUtf8())
                    .object()
                    .value(QStringLiteral("test-url"))
                    .toString();
    }
    ASSERT_FALSE(urls.isEmpty());
    EXPECT_FALSE(urls.contains(QString()));
    EXPECT_EQ(urls.count(urls.first()), urls.size()) << qPrintable(urls.join(u' '));
}

} // namespace
