// The television's login page: with a code from the service peer, the code expired, confirmed by
// a phone, no code to be had, and the form being filled with the remote.

#include "gallery/gallery.h"
#include "gallery/tv_world.h"

#include "control/controller_registry.h"
#include "screens/tv/tv_login_page.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "ui_kit/focus_button.h"

#include <QLineEdit>
#include <QTest>

using namespace talv;
using namespace talv::gallery;

namespace {

LoginController &tvLoginController()
{
    // Comes first so that ApiClient has its service before a controller is built that asks it for
    // login codes.
    tvServicePeer();
    return ControllerRegistry::instance().put<LoginController>([] {
        auto controller = std::make_unique<LoginController>(ApiClient::instance());
        controller->setDeviceTypeSource([] { return TalvDeviceType::tv; });
        return controller;
    });
}

void waitForTvCode()
{
    // Returns at once when the controller already holds a code; otherwise the event loop runs for
    // up to 10 seconds until one arrives.
    LoginController &login = tvLoginController();
    (void)QTest::qWaitFor([&] { return !login.qrContent().isEmpty(); }, 10000);
}

QWidget *tvLoginPage()
{
    // The controller is registered before the page is constructed.
    tvLoginController();
    return new TvLoginPage;
}

} // namespace

TALV_GALLERY_SHOTS(tv_login)
{
    add({.name = QStringLiteral("tv_login_page"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make = tvLoginPage,
         .settle = [](QWidget *, QWidget *) { waitForTvCode(); }});
    add({.name = QStringLiteral("tv_login_qr_expired"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make = tvLoginPage,
         .settle = [](QWidget *page, QWidget *window) {
             // The code is waited for before the expired state is set, so that a first code does
             // not arrive after it.
             waitForTvCode();
             static_cast<TvLoginPage *>(page)->showQrExpired();
             if (auto *refresh =
                     window->findChild<FocusButton *>(QStringLiteral("qrRefreshButton")))
                 refresh->setFocus();
         }});
    add({.name = QStringLiteral("tv_login_qr_confirmed"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make = tvLoginPage,
         .settle = [](QWidget *page, QWidget *) {
             waitForTvCode();
             static_cast<TvLoginPage *>(page)->showQrConfirmed();
         }});
    add({.name = QStringLiteral("tv_login_qr_failed"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make =
             [] {
                 waitForTvCode(); // a new controller's own first code is in first
                 // With times at 1, a single code request is answered with status 500, and later
                 // shots can get codes again. It is set before startQrLogin(), whose request is
                 // meant to meet it.
                 tvServicePeer().fault(
                     {{"path", "/api/v1/qr_login/generate"}, {"status", 500}, {"times", 1}});
                 QWidget *page = tvLoginPage();
                 tvLoginController().startQrLogin();
                 return page;
             },
         .settle =
             [](QWidget *, QWidget *) {
                 // The failure is read from the controller, since the request was started there in
                 // make and may still be under way when the page is up.
                 LoginController &login = tvLoginController();
                 (void)QTest::qWaitFor([&] { return login.qrFailed(); }, 10000);
             }});
    add({.name = QStringLiteral("tv_login_typing"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make = tvLoginPage,
         .settle = [](QWidget *, QWidget *window) {
             // A fresh code and an empty form, whatever the shots before left.
             LoginController &login = tvLoginController();
             login.setEmail(QString());
             login.setPassword(QString());
             // The shot before leaves the controller with a failed code, so a new one is requested
             // and its countdown is the sign that it is in.
             login.startQrLogin();
             (void)QTest::qWaitFor([&] { return login.isQrCountingDown(); }, 10000);
             auto *email = window->findChild<QLineEdit *>(QStringLiteral("emailField"));
             auto *password = window->findChild<QLineEdit *>(QStringLiteral("passwordField"));
             // Key clicks append to what a field holds, so the edits themselves are emptied as
             // well as the controller.
             email->clear();
             password->clear();
             // Focus is moved from field to field without a mouse click, as a remote would do it.
             email->setFocus();
             QTest::keyClicks(email, QStringLiteral("tv@example.org"));
             password->setFocus();
             QTest::keyClicks(password, QStringLiteral("secret"));
             // The button gets the focus but is not pressed, so the filled form is drawn and no
             // login is sent.
             if (auto *button = window->findChild<FocusButton *>(QStringLiteral("loginButton")))
                 button->setFocus();
         }});
}
