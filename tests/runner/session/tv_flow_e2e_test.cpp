// The television form end to end, worked as with a remote: every step is a key given to the
// focused widget (the arrows, Enter to select, Escape to go back, text typed into a focused
// field), never a click. The test reads what the screen shows at each step and checks what reached
// the core and the service.

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

QJsonObject key(const QString &name, int count = 1)
{
    return QJsonObject{{"do", "key"}, {"key", name}, {"count", count}};
}

// Presses `name` until the widget `target` holds the focus and shows it.
QJsonObject pressTo(const QString &name, const QString &target, int most = 10)
{
    return QJsonObject{{"do", "press"},
                       {"key", name},
                       {"until", QString(QStringLiteral("focus:") + target)},
                       {"max", most}};
}

QJsonObject typed(const QString &text)
{
    return QJsonObject{{"do", "type"}, {"text", text}};
}

// The core's requests of one method, their data as text.
QStringList coreData(const QString &journal, const QString &method)
{
    QStringList data;
    for (const QJsonObject &request : coreRequests(journal)) {
        if (request.value(QStringLiteral("method")).toString() == method)
            data << QString::fromUtf8(
                QJsonDocument(QJsonObject{{"d", request.value(QStringLiteral("data"))}}).toJson());
    }
    return data;
}

TEST_F(ClientEndToEndTest, TelevisionWorkedWithKeysAlone)
{
    extraEnvironment.insert(QStringLiteral("TALV_DEVICE_TYPE"), QStringLiteral("tv"));
    // The television loads its button sound through Qt's FFmpeg media backend, which leaves the
    // options of each decoder it opens unfreed (as the tests' own processes suppress).
    ASSERT_TRUE(writeFile(path(QStringLiteral("lsan.supp")), "leak:libavutil.so\n"));
    extraEnvironment.insert(QStringLiteral("LSAN_OPTIONS"),
                            QStringLiteral("suppressions=") + path(QStringLiteral("lsan.supp")));
    // The core measures 香港 01 at 45 ms and 日本 01 at 1002 ms.
    const QJsonObject coreScript{
        {"methods",
         QJsonObject{{"asyncTestDelay",
                      QJsonObject{{"by_proxy", QJsonObject{
                                                   {"香港 01", QJsonObject{{"delay_value", 45}}},
                                                   {"日本 01", QJsonObject{{"delay_value", 1002}}},
                                               }}}}}}};
    const QJsonArray script{
        // Signed in by the phone: the QR code on screen is confirmed at the service.
        wait(QStringLiteral("firstFrame")),
        wait(QStringLiteral("widget:TvLoginPage")),
        wait(QStringLiteral("text:TvLoginPage~deviceCode")),
        wait(QStringLiteral("text:TvLoginPage~^二维码\\d+分钟内有效$")),
        checkpoint(QStringLiteral("qr")),
        wait(QStringLiteral("text:TvLoginPage=扫码成功"), 30000),
        wait(QStringLiteral("widget:TvMainPage")),
        wait(QStringLiteral("text:TvMainPage=首页")),
        // The home icon takes the focus by itself; the plan and the service profile arrive.
        wait(QStringLiteral("focus:tvTabIcon0")),
        wait(QStringLiteral("initialised")),

        // Connect with the connect card.
        key(QStringLiteral("Down")),
        pressTo(QStringLiteral("Left"), QStringLiteral("tvConnectCard")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("text:tvConnectCard=断开连接")),
        wait(QStringLiteral("connected")),
        checkpoint(QStringLiteral("connected")),

        // The proxy tab: region 东亚, the latency test, a node.
        pressTo(QStringLiteral("Up"), QStringLiteral("tvTabIcon0")),
        pressTo(QStringLiteral("Right"), QStringLiteral("tvTabIcon1")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("widget:TvProxyTab")),
        wait(QStringLiteral("text:TvMainPage=代理")),
        wait(QStringLiteral("count:nodeGrid=3")),
        key(QStringLiteral("Down")),
        pressTo(QStringLiteral("Left"), QStringLiteral("tvRegionChip1")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("count:nodeGrid=2")),
        pressTo(QStringLiteral("Right"), QStringLiteral("speedTestButton")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("item:nodeGrid/香港 01=45ms")),
        wait(QStringLiteral("item:nodeGrid/日本 01=1002ms")),
        pressTo(QStringLiteral("Down"), QStringLiteral("tvNodeGrid")),
        wait(QStringLiteral("current:nodeGrid=香港 01")),
        key(QStringLiteral("Right")),
        wait(QStringLiteral("current:nodeGrid=日本 01")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("node:日本 01")),
        wait(QStringLiteral("toast:已切换到日本 01节点")),
        checkpoint(QStringLiteral("picked")),

        // Back home: the node shows there; the global mode; disconnect.
        pressTo(QStringLiteral("Up"), QStringLiteral("tvTabIcon0")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("widget:TvHomeTab")),
        wait(QStringLiteral("text:TvMainPage=首页")),
        wait(QStringLiteral("text:TvHomeTab=日本 01")),
        key(QStringLiteral("Down")),
        pressTo(QStringLiteral("Left"), QStringLiteral("tvConnectCard")),
        pressTo(QStringLiteral("Right"), QStringLiteral("tvModeOption1")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("toast:已切换到全局模式")),
        checkpoint(QStringLiteral("global")),
        pressTo(QStringLiteral("Left"), QStringLiteral("tvConnectCard")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("text:tvConnectCard=一键加速")),
        wait(QStringLiteral("stopped")),
        checkpoint(QStringLiteral("stopped")),

        // Log out from the settings tab: back leaves the question and the focus goes back where it
        // was; the second time it is confirmed.
        pressTo(QStringLiteral("Up"), QStringLiteral("tvTabIcon0")),
        pressTo(QStringLiteral("Right"), QStringLiteral("tvTabIcon2")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("widget:TvSettingsTab")),
        wait(QStringLiteral("text:TvMainPage=工具")),
        wait(QStringLiteral("text:TvSettingsTab=") + email),
        pressTo(QStringLiteral("Down"), QStringLiteral("tvLogoutButton")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("text:TvLogoutDialog=是否确认退出登录？")),
        wait(QStringLiteral("focus:logoutConfirm")),
        // The arrows stay inside the question.
        key(QStringLiteral("Left")),
        wait(QStringLiteral("focus:logoutCancel")),
        key(QStringLiteral("Up")),
        wait(QStringLiteral("focus:logoutCancel")),
        key(QStringLiteral("Escape")),
        wait(QStringLiteral("gone:TvLogoutDialog")),
        wait(QStringLiteral("focus:tvLogoutButton")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("focus:logoutConfirm")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("widget:TvLoginPage")),
        wait(QStringLiteral("gone:TvMainPage")),
        checkpoint(QStringLiteral("signedOut")),

        // Signed in again with the user name and the password.
        pressTo(QStringLiteral("Down"), QStringLiteral("emailButton")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("focus:emailField")),
        typed(email),
        key(QStringLiteral("Down")),
        wait(QStringLiteral("focus:passwordButton")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("focus:passwordField")),
        typed(QStringLiteral("pass-e2e")),
        pressTo(QStringLiteral("Down"), QStringLiteral("loginButton")),
        key(QStringLiteral("Return")),
        wait(QStringLiteral("widget:TvMainPage")),
        wait(QStringLiteral("focus:tvTabIcon0")),
        checkpoint(QStringLiteral("again")),
        QJsonObject{{"do", "exit"}},
    };
    startClient(script, coreScript);

    QMap<QString, QJsonObject> seen;
    QString confirmedCode;
    runToEnd([&](const QJsonObject &point) {
        const QString name = point.value(QStringLiteral("name")).toString();
        seen.insert(name, point);
        if (name == QLatin1String("qr")) {
            // The phone reads the code on screen and confirms it.
            confirmedCode =
                QJsonDocument::fromJson(point.value(QStringLiteral("qr")).toString().toUtf8())
                    .object()
                    .value(QStringLiteral("deviceCode"))
                    .toString();
            peer.control(
                QStringLiteral("qr"),
                {{"device_code", confirmedCode}, {"status", "confirmed"}, {"email", email}});
        }
    });
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());
    EXPECT_FALSE(confirmedCode.isEmpty());

    // After every key the focus showed where it was, unless a page newly shown held it itself
    // (nothing on it focused yet).
    const QStringList pages{QStringLiteral("TvLoginPage"), QStringLiteral("TvMainPage")};
    for (const QJsonObject &input : events(QStringLiteral("input"))) {
        if (input.value(QStringLiteral("do")).toString() != QLatin1String("key"))
            continue;
        EXPECT_TRUE(input.value(QStringLiteral("shown")).toBool() ||
                    pages.contains(input.value(QStringLiteral("focus")).toString()))
            << "after " << qPrintable(input.value(QStringLiteral("key")).toString())
            << " the focus is on \"" << qPrintable(input.value(QStringLiteral("focus")).toString())
            << "\", unseen";
    }

    const QString journal = path(QStringLiteral("core.jsonl"));
    // Connected by the card; the latency test named the nodes of the main group.
    EXPECT_TRUE(seen.value(QStringLiteral("connected")).value(QStringLiteral("running")).toBool());
    EXPECT_FALSE(coreData(journal, QStringLiteral("asyncTestDelay")).isEmpty());
    // The node was picked in the rule mode's group, then the mode switched to global.
    const QStringList changes = coreData(journal, QStringLiteral("changeProxy"));
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](const QString &data) {
        return data.contains(QStringLiteral("节点选择")) &&
               data.contains(QStringLiteral("日本 01"));
    })) << qPrintable(changes.join(u'\n'));
    EXPECT_EQ(seen.value(QStringLiteral("picked")).value(QStringLiteral("mode")).toString(),
              QStringLiteral("rule"));
    EXPECT_EQ(seen.value(QStringLiteral("global")).value(QStringLiteral("mode")).toString(),
              QStringLiteral("global"));
    EXPECT_FALSE(seen.value(QStringLiteral("stopped")).value(QStringLiteral("running")).toBool());
    // Signed in twice: by the phone, then by the form.
    EXPECT_FALSE(peer.journalFor(QStringLiteral("/api/v1/auth/login")).isEmpty());
    EXPECT_TRUE(seen.contains(QStringLiteral("again")));
}

} // namespace
