// The phone form end to end through its screens, as a finger works them: every step is a tap at a
// place in the window or a typed key on the real widgets of the running program, and the test
// checks what the screens show and what reached the core and the service.

#include "runner/session/client_session.h"

using namespace talv::test;

namespace {

QJsonObject type(const QString &widget, const QString &text)
{
    return QJsonObject{{"do", "type"}, {"widget", widget}, {"text", text}};
}

class PhoneEndToEndTest : public ClientEndToEndTest
{
protected:
    void SetUp() override
    {
        ClientEndToEndTest::SetUp();
        extraEnvironment.insert(QStringLiteral("TALV_DEVICE_TYPE"), QStringLiteral("phone"));
    }
};

TEST_F(PhoneEndToEndTest, PhoneScreensSignInConnectPickAndDisconnect)
{
    const QJsonArray script{
        wait(QStringLiteral("firstFrame")),
        wait(QStringLiteral("widget:PhoneLoginPage")),
        QJsonObject{{"do", "login"}, {"email", email}, {"password", "pass-e2e"}},
        QJsonObject{{"do", "showHome"}},
        wait(QStringLiteral("widget:PhoneMainPage")),
        wait(QStringLiteral("initialised")),
        // The plan card shows the account's plan: the button connects rather than opening the
        // shop.
        wait(QStringLiteral("property:PhonePlanCard.planName~.")),
        checkpoint(QStringLiteral("home")),

        // Connected by the round button, which says so.
        click(QStringLiteral("PhoneConnectButton")),
        wait(QStringLiteral("property:PhoneConnectButton.label=断开连接")),
        wait(QStringLiteral("connected")),
        checkpoint(QStringLiteral("connected")),

        // The global mode, then a node found by the search page and picked there.
        click(QStringLiteral("phoneMode1")),
        wait(QStringLiteral("property:PhoneModeSwitch.selected=1")),
        click(QStringLiteral("phoneTab1")),
        wait(QStringLiteral("widget:PhoneProxyTab")),
        click(QStringLiteral("phoneSearchIcon")),
        wait(QStringLiteral("widget:PhoneNodeSearchPage")),
        click(QStringLiteral("phoneSearchField")),
        type(QStringLiteral("phoneSearchField"), QStringLiteral("美国")),
        click(QStringLiteral("phoneSearchButton")),
        click(QStringLiteral("phoneNodeRows"), {{"item", "美国 01"}}),
        wait(QStringLiteral("widget:PhoneProxyTab")),
        wait(QStringLiteral("node:美国 01")),
        click(QStringLiteral("phoneTab0")),
        wait(QStringLiteral("property:PhoneNodeSpeedCard.nodeText=美国 01")),
        checkpoint(QStringLiteral("picked")),

        // Disconnected by the same button.
        click(QStringLiteral("PhoneConnectButton")),
        wait(QStringLiteral("property:PhoneConnectButton.label=一键加速")),
        wait(QStringLiteral("stopped")),
        checkpoint(QStringLiteral("stopped")),
        QJsonObject{{"do", "exit"}},
    };
    startClient(script);

    QMap<QString, QJsonObject> seen;
    runToEnd([&](const QJsonObject &point) {
        seen.insert(point.value(QStringLiteral("name")).toString(), point);
    });
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());

    EXPECT_GT(seen.value(QStringLiteral("home")).value(QStringLiteral("groups")).toInt(), 0);
    EXPECT_TRUE(seen.value(QStringLiteral("connected")).value(QStringLiteral("running")).toBool());
    // The node went to the global group, the one in use in the global mode.
    const QJsonObject picked = seen.value(QStringLiteral("picked"));
    EXPECT_EQ(picked.value(QStringLiteral("mode")).toString(), QStringLiteral("global"));
    EXPECT_EQ(picked.value(QStringLiteral("selectedNode")).toString(), QStringLiteral("美国 01"));
    const QStringList changes = coreProxyChanges(path(QStringLiteral("core.jsonl")));
    EXPECT_TRUE(changes.contains(QStringLiteral("GLOBAL/美国 01")))
        << qPrintable(changes.join(u' '));
    EXPECT_FALSE(seen.value(QStringLiteral("stopped")).value(QStringLiteral("running")).toBool());
}

} // namespace
