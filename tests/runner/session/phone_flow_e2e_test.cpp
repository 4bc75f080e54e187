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

// The steps, with the steps of an array among them in its place.
QJsonArray steps(std::initializer_list<QJsonValue> parts)
{
    QJsonArray out;
    for (const QJsonValue &part : parts) {
        if (part.isArray())
            out = joined(out, part.toArray());
        else
            out.append(part);
    }
    return out;
}

// The scan page's pick-image button, then the picture's path typed into the file dialog.
QJsonArray pickPicture(const QString &file)
{
    return QJsonArray{
        click(QStringLiteral("scanPickImageButton")),  wait(QStringLiteral("widget:fileNameEdit")),
        click(QStringLiteral("fileNameEdit")),         type(QStringLiteral("fileNameEdit"), file),
        QJsonObject{{"do", "key"}, {"key", "Return"}},
    };
}

class PhoneEndToEndTest : public ClientEndToEndTest
{
protected:
    void SetUp() override
    {
        ClientEndToEndTest::SetUp();
        extraEnvironment.insert(QStringLiteral("TALV_DEVICE_TYPE"), QStringLiteral("phone"));
        // The messages in the phone users' language, whatever the machine's.
        extraEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
        extraEnvironment.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    }

    // A picture of the QR code of `text` (none when empty) on white, the code in the middle of the
    // frame, where the scan window falls.
    QString picture(const QString &name, const QString &text)
    {
        QImage image(480, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (!text.isEmpty())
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
    // A profile's address as a code, and a picture without any.
    peer.control(QStringLiteral("subscription"), {{"path", "/sub/qr"}, {"preset", "good"}});
    const QString profileCode =
        picture(QStringLiteral("profile.png"), peer.origin() + QStringLiteral("/sub/qr"));
    const QString blank = picture(QStringLiteral("blank.png"), {});
    const QString newcomer = QStringLiteral("new@talvero.test");
    const QString codeFile = path(QStringLiteral("email-code.txt"));

    const QJsonArray script = steps({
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

        // Pictures picked on the scan page: one without a code is refused with a message, one
        // with a profile's address adds that profile once the user agrees.
        QJsonObject{{"do", "camera"}, {"pictures", QJsonArray{blank}}},
        click(QStringLiteral("phoneHomeScan")),
        wait(QStringLiteral("widget:QrScanPage")),
        pickPicture(blank),
        wait(QStringLiteral("toast:请上传有效的二维码")),
        pickPicture(profileCode),
        wait(QStringLiteral("widget:ConfirmDialogConfirm")),
        click(QStringLiteral("ConfirmDialogConfirm")),
        wait(QStringLiteral("widget:PhoneMainPage")),
        wait(QStringLiteral("profiles:2")),
        checkpoint(QStringLiteral("imported")),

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
    });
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
    // The profile of the picture's address was downloaded and added beside the account's.
    EXPECT_FALSE(peer.journalFor(QStringLiteral("/sub/qr")).isEmpty());
    EXPECT_EQ(seen.value(QStringLiteral("imported")).value(QStringLiteral("profiles")).toInt(), 2);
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
