// The phone form end to end through its screens, as a finger works them: every step is a tap at a
// place in the window or a typed key on the real widgets of the running program, and the test
// checks what the screens show and what reached the core and the service.

#include "runner/session/client_session.h"
#include "ui_kit/qr_code_view.h"

#include <QImage>
#include <QPainter>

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

    // A picture of the QR code of `text` on white, the code in the middle of the frame, where
    // the scan window falls.
    QString picture(const QString &name, const QString &text)
    {
        QImage image(480, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawImage(QPoint(150, 150),
                                   talv::QrCodeView::render(text, 180, Qt::white));
        const QString file = path(name);
        EXPECT_TRUE(image.save(file));
        return file;
    }
};

TEST_F(PhoneEndToEndTest, PhoneScreensSignInConnectPickScanSignOutAndRegister)
{
    // The desktop beside the phone shows a login code the service gave it.
    const QString deviceCode = peer.request("POST", QStringLiteral("/api/v1/qr_login/generate"))
                                   .value(QStringLiteral("device_code"))
                                   .toString();
    ASSERT_FALSE(deviceCode.isEmpty());
    const QString desktopCode = picture(
        QStringLiteral("desktop.png"),
        QString::fromUtf8(
            QJsonDocument(QJsonObject{{"deviceCode", deviceCode}, {"deviceName", "PC"}}).toJson()));
    const QString newcomer = QStringLiteral("new@talvero.test");
    const QString codeFile = path(QStringLiteral("email-code.txt"));

    const QJsonArray script{
        // Signed in with the login form.
        wait(QStringLiteral("firstFrame")),
        wait(QStringLiteral("widget:emailField")),
        click(QStringLiteral("emailField")),
        type(QStringLiteral("emailField"), email),
        click(QStringLiteral("passwordField")),
        type(QStringLiteral("passwordField"), QStringLiteral("pass-e2e")),
        click(QStringLiteral("loginButton")),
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

        // The desktop's login code before the camera: the login is authorised, and the main
        // page shows again.
        QJsonObject{{"do", "camera"}, {"pictures", QJsonArray{desktopCode}}},
        click(QStringLiteral("phoneHomeScan")),
        wait(QStringLiteral("widget:PhoneAuthorizeLoginPage")),
        click(QStringLiteral("authorizeButton")),
        wait(QStringLiteral("widget:PhoneMainPage")),
        checkpoint(QStringLiteral("authorised")),

        // Disconnected by the same button.
        click(QStringLiteral("PhoneConnectButton")),
        wait(QStringLiteral("property:PhoneConnectButton.label=一键加速")),
        wait(QStringLiteral("stopped")),
        checkpoint(QStringLiteral("stopped")),

        // Signed out from the tools tab, then a new account with the code the service mailed.
        click(QStringLiteral("phoneTab2")),
        wait(QStringLiteral("widget:logoutButton")),
        click(QStringLiteral("logoutButton")),
        wait(QStringLiteral("widget:PhoneLoginPage")),
        checkpoint(QStringLiteral("signedOut")),
        click(QStringLiteral("registerLink")),
        wait(QStringLiteral("widget:PhoneRegisterPage")),
        click(QStringLiteral("registerEmail")),
        type(QStringLiteral("registerEmail"), newcomer),
        click(QStringLiteral("sendCodeButton")),
        checkpoint(QStringLiteral("codeSent")),
        click(QStringLiteral("registerCode")),
        QJsonObject{{"do", "type"}, {"widget", "registerCode"}, {"file", codeFile}},
        click(QStringLiteral("registerPassword")),
        type(QStringLiteral("registerPassword"), QStringLiteral("pass-new")),
        click(QStringLiteral("registerRepeat")),
        type(QStringLiteral("registerRepeat"), QStringLiteral("pass-new")),
        click(QStringLiteral("registerButton")),
        wait(QStringLiteral("gone:PhoneRegisterPage")),
        wait(QStringLiteral("widget:PhoneLoginPage")),
        checkpoint(QStringLiteral("registered")),
        QJsonObject{{"do", "exit"}},
    };
    startClient(script);

    QMap<QString, QJsonObject> seen;
    QJsonObject authorised;
    runToEnd([&](const QJsonObject &point) {
        const QString name = point.value(QStringLiteral("name")).toString();
        seen.insert(name, point);
        if (name == QLatin1String("authorised")) {
            // The page does not wait for the service's answer; the service takes its time.
            soon(
                [&] {
                    authorised = peer.read(QStringLiteral("state"))
                                     .value(QStringLiteral("qr"))
                                     .toObject()
                                     .value(deviceCode)
                                     .toObject();
                    return authorised.value(QStringLiteral("status")).toString() !=
                           QLatin1String("pending");
                },
                10000);
        }
        if (name == QLatin1String("codeSent")) {
            // The code reaches the newcomer's mailbox once the service has it.
            QString code;
            soon(
                [&] {
                    code = peer.read(QStringLiteral("state"))
                               .value(QStringLiteral("verify_codes"))
                               .toObject()
                               .value(newcomer)
                               .toString();
                    return !code.isEmpty();
                },
                10000);
            writeFile(codeFile, code.toUtf8());
        }
    });
    expectCleanExit();
    ASSERT_TRUE(events(QStringLiteral("failed")).isEmpty()) << qPrintable(log());

    // The form's sign-in: the service saw the login, the home tab read the profile's groups.
    EXPECT_FALSE(peer.journalFor(QStringLiteral("/api/v1/auth/login")).isEmpty());
    EXPECT_GT(seen.value(QStringLiteral("home")).value(QStringLiteral("groups")).toInt(), 0);
    EXPECT_TRUE(seen.value(QStringLiteral("connected")).value(QStringLiteral("running")).toBool());
    // The node went to the global group, the one in use in the global mode.
    const QJsonObject picked = seen.value(QStringLiteral("picked"));
    EXPECT_EQ(picked.value(QStringLiteral("mode")).toString(), QStringLiteral("global"));
    EXPECT_EQ(picked.value(QStringLiteral("selectedNode")).toString(), QStringLiteral("美国 01"));
    const QStringList changes = coreProxyChanges(path(QStringLiteral("core.jsonl")));
    EXPECT_TRUE(changes.contains(QStringLiteral("GLOBAL/美国 01")))
        << qPrintable(changes.join(u' '));
    // The service confirmed the desktop's code for the signed-in user.
    EXPECT_EQ(authorised.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    EXPECT_EQ(authorised.value(QStringLiteral("email")).toString(), email);
    EXPECT_FALSE(seen.value(QStringLiteral("stopped")).value(QStringLiteral("running")).toBool());
    // The newcomer's account exists with the password typed.
    bool registered = false;
    for (const QJsonValue &account :
         peer.read(QStringLiteral("state")).value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject fields = account.toObject();
        registered = registered || (fields.value(QStringLiteral("email")).toString() == newcomer &&
                                    fields.value(QStringLiteral("passwd")).toString() ==
                                        QStringLiteral("pass-new"));
    }
    EXPECT_TRUE(registered);
}

} // namespace
