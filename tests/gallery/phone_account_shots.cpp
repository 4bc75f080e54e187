// The phone's account screens with the service peer behind them: the login page (also rejected by
// the service), the register page with its countdown running, the tools tab signed out and signed
// in, and a document page.

#include "gallery/gallery.h"

#include "control/controller_registry.h"
#include "screens/phone/phone_document_page.h"
#include "screens/phone/phone_login_form.h"
#include "screens/phone/phone_login_page.h"
#include "screens/phone/phone_register_form.h"
#include "screens/phone/phone_register_page.h"
#include "screens/phone/phone_tools_tab.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "service_api/user_profile_api.h"
#include "support/service_peer.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/verify_code_button.h"

#include <QLineEdit>
#include <QTest>

using namespace talv;
using namespace talv::gallery;

namespace {

// The account the peer is started with. The rejected login types this email with another password,
// so the password is the one thing that differs from a valid sign-in.
const QString phoneShotEmail = QStringLiteral("pocket@example.org");
const QString phoneShotPassword = QStringLiteral("pw-Pocket-3");

test::ServicePeer &phoneServicePeer()
{
    // The lambda runs on the first call only, so the shots share one peer and one account.
    static test::ServicePeer *peer = [] {
        auto *started = new test::ServicePeer;
        // Qt runs post routines while the application object is being destroyed, which ends the
        // peer then rather than at static destruction. The lambda needs no capture because the
        // pointer is static.
        qAddPostRoutine([] { delete peer; });
        started->account(
            {{"email", phoneShotEmail}, {"passwd", phoneShotPassword}, {"username", "pocket"}});
        bool configured = false;
        // The answer arrives through the event loop, which the wait keeps turning for up to 10
        // seconds. Its result is dropped, so the gallery goes on after a timeout too.
        ApiClient::instance().configure(started->apiBaseUrl(), [&] { configured = true; });
        (void)QTest::qWaitFor([&] { return configured; }, 10000);
        return started;
    }();
    return *peer;
}

LoginController &phoneLoginController()
{
    // Comes first so that the shared ApiClient already points at the peer when the controller is
    // built over it.
    phoneServicePeer();
    return ControllerRegistry::instance().put<LoginController>([] {
        auto controller = std::make_unique<LoginController>(ApiClient::instance());
        controller->setDeviceTypeSource([] { return TalvDeviceType::phone; });
        return controller;
    });
}

QWidget *emptyLoginPage()
{
    // The controller outlives a single shot and signInThroughThePeer() leaves an email and
    // password in it, so both are cleared before the page is constructed.
    LoginController &login = phoneLoginController();
    login.setEmail(QString());
    login.setPassword(QString());
    return new PhoneLoginPage;
}

void typeInto(QWidget *window, const char *field, const QString &text)
{
    // Looked up by object name and used unchecked, so the window must hold a line edit of that
    // name. Key clicks add to the text already there, so callers start from an empty field.
    auto *edit = window->findChild<QLineEdit *>(QLatin1String(field));
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, text);
}

// Signed in through the service, the user fetched: what the tools tab shows after a sign-in.
void signInThroughThePeer()
{
    LoginController &login = phoneLoginController();
    // With a user already present there is nothing to wait for. Otherwise the login has to finish
    // before the fetch, which is a separate request.
    if (AccountState::instance().userInfo())
        return;
    login.setEmail(phoneShotEmail);
    login.setPassword(phoneShotPassword);
    bool done = false;
    login.login({}, [&] { done = true; });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    bool fetched = false;
    // Kept on the stack until the wait below is over, so it outlives its own request.
    UserProfileApi profile(ApiClient::instance());
    profile.fetchUserInfo([&](const auto &) { fetched = true; });
    (void)QTest::qWaitFor([&] { return fetched; }, 10000);
}

} // namespace

TALV_GALLERY_SHOTS(phone_account)
{
    add({.name = QStringLiteral("phone_login_page"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make = emptyLoginPage,
         .scales = phoneScales});
    add({.name = QStringLiteral("phone_login_rejected"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make = emptyLoginPage,
         .settle =
             [](QWidget *page, QWidget *window) {
                 // The clicks and keys go through the real widgets, so the rejection comes from
                 // the service's answer. The wait ends once the form shows its field errors.
                 typeInto(window, "emailField", phoneShotEmail);
                 typeInto(window, "passwordField", QStringLiteral("wrong"));
                 QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("loginButton")),
                                   Qt::LeftButton);
                 auto *form = static_cast<PhoneLoginPage *>(page)->form();
                 (void)QTest::qWaitFor([&] { return form->showFieldErrors(); }, 10000);
             },
         .scales = phoneScales});
    add({.name = QStringLiteral("phone_register_countdown"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make =
             [] {
                 // Started before the page, so the code request made in settle has a configured
                 // service to go to.
                 phoneServicePeer();
                 return new PhoneRegisterPage;
             },
         .settle =
             [](QWidget *page, QWidget *window) {
                 auto *edit = window->findChild<QLineEdit *>(QStringLiteral("registerEmail"));
                 if (edit->text().isEmpty())
                     typeInto(window, "registerEmail", QStringLiteral("new@example.org"));
                 VerifyCodeButton *button =
                     static_cast<PhoneRegisterPage *>(page)->form()->codeButton();
                 // A running countdown is left alone. The wait then ends at the first reading
                 // below 60, such as 59, so the shot shows a countdown that has moved.
                 if (!button->counting())
                     QTest::mouseClick(button, Qt::LeftButton);
                 (void)QTest::qWaitFor([&] { return button->secondsLeft() < 60; }, 5000);
             },
         .scales = phoneScales});
    add({.name = QStringLiteral("phone_tools_signed_out"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make =
             [] {
                 phoneServicePeer();
                 // AccountState is one object for the whole run, so a sign-in left by another shot
                 // has to be ended before the tab is built.
                 AccountState::instance().endSession();
                 return new PhoneToolsTab;
             },
         .scales = phoneScales});
    add({.name = QStringLiteral("phone_tools_signed_in"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make =
             [] {
                 // Returns after the login and the user fetch have been waited for, so the tab is
                 // not built halfway through a sign-in.
                 signInThroughThePeer();
                 return new PhoneToolsTab;
             },
         .scales = phoneScales});
    add({.name = QStringLiteral("phone_document_terms"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make = [] { return new PhoneDocumentPage(PhoneDocumentPage::Document::terms); },
         .settle =
             [](QWidget *page, QWidget *) {
                 // Any state other than loading ends the wait, so the shot draws whatever the load
                 // came to.
                 AgreementPanel *panel = static_cast<PhoneDocumentPage *>(page)->panel();
                 (void)QTest::qWaitFor(
                     [&] { return panel->state() != AgreementPanel::State::loading; }, 5000);
             },
         .scales = phoneScales});
}
