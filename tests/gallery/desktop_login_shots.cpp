// The desktop's signed-out screens, the tools page and its dialogs: the login form (plain and with
// a focused field), the QR panel (a code from the service peer, expired, confirmed), the register
// page with its countdown running, the tools page, the logout dialog over the blurred page and the
// agreement dialog.

#include "gallery/gallery.h"

#include "control/controller_registry.h"
#include "gallery/desktop_user.h"
#include "screens/desktop/desktop_login_form.h"
#include "screens/desktop/desktop_login_window.h"
#include "screens/desktop/desktop_tools_page.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "support/service_peer.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/overlay_layer.h"

#include <QLineEdit>
#include <QTest>

using namespace talv;
using namespace talv::gallery;

namespace {

// The service peer that hands out the QR codes and takes the e-mail code requests, started on
// first use and stopped when the application object goes.
void useServicePeer()
{
    // The static's initialiser runs on the first call alone, so later calls find the peer running
    // and the client configured, and start nothing new.
    static test::ServicePeer *peer = [] {
        auto *started = new test::ServicePeer;
        // The post routine must be a plain function, so the lambda captures nothing; it can still
        // reach `peer` because that is static. It runs while the application object is being
        // destroyed.
        qAddPostRoutine([] { delete peer; });
        bool configured = false;
        // The answer comes through a callback, so the event loop has to turn, for up to 10 s,
        // before the client counts as configured.
        ApiClient::instance().configure(started->apiBaseUrl(), [&] { configured = true; });
        (void)QTest::qWaitFor([&] { return configured; }, 10000);
        return started;
    }();
    (void)peer;
}

// The peer comes first: the controller is built on the same ApiClient that useServicePeer() points
// at it.
LoginController &loginController()
{
    useServicePeer();
    LoginController &login = ControllerRegistry::instance().put<LoginController>(
        [] { return std::make_unique<LoginController>(ApiClient::instance()); });
    return login;
}

// Returns as soon as the controller holds QR content, or after 10 s without it; the caller is not
// told which.
void waitForCode()
{
    LoginController &login = loginController();
    (void)QTest::qWaitFor([&] { return !login.qrContent().isEmpty(); }, 10000);
}

// Looks through all the window's descendants for the object name and clicks the centre of the
// match. An unknown name does nothing, so the shot would then show the state before the click.
void click(QWidget *window, const char *name)
{
    if (auto *widget = window->findChild<QWidget *>(QLatin1String(name)))
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The signed-out state is set before the page is constructed, so the page is built with it already
// in place.
QWidget *signedOutToolsPage()
{
    showDesktopUser(false);
    return new DesktopToolsPage;
}

// Called for its effect: the controller is in the registry before the window is constructed.
QWidget *loginWindow()
{
    loginController();
    return new DesktopLoginWindow;
}

} // namespace

// In each entry `make` builds the widget and `settle`, where given, drives it by clicks, typing or
// direct calls into the state to show.
TALV_GALLERY_SHOTS(desktop_login)
{
    add({.name = QStringLiteral("desktop_login_form"), .wholeWindow = true, .make = loginWindow});
    add({.name = QStringLiteral("desktop_login_form_typing"),
         .wholeWindow = true,
         .make = loginWindow,
         .settle = [](QWidget *, QWidget *window) {
             auto *password = window->findChild<QLineEdit *>(QStringLiteral("passwordField"));
             auto *email = window->findChild<QLineEdit *>(QStringLiteral("emailField"));
             // The password is filled first and the e-mail last, so the keyboard focus ends in the
             // e-mail field.
             QTest::mouseClick(password, Qt::LeftButton);
             QTest::keyClicks(password, QStringLiteral("secret"));
             QTest::mouseClick(email, Qt::LeftButton);
             // Typed keys are added to the text already there, so the field is emptied first.
             email->clear();
             QTest::keyClicks(email, QStringLiteral("someone@example.org"));
         }});
    add({.name = QStringLiteral("desktop_login_qr"),
         .wholeWindow = true,
         .make = loginWindow,
         .settle = [](QWidget *, QWidget *window) {
             // Waiting before the toggle lets the panel open with a code already fetched.
             waitForCode();
             click(window, "loginModeToggle");
         }});
    add({.name = QStringLiteral("desktop_login_qr_expired"),
         .wholeWindow = true,
         .make = loginWindow,
         .settle = [](QWidget *, QWidget *window) {
             waitForCode();
             click(window, "loginModeToggle");
             // The expired state is set directly, after the toggle, instead of waiting for a code
             // to run out.
             window->findChild<DesktopLoginForm *>()->showQrExpired();
         }});
    add({.name = QStringLiteral("desktop_login_qr_confirmed"),
         .wholeWindow = true,
         .make = loginWindow,
         .settle = [](QWidget *, QWidget *window) {
             waitForCode();
             click(window, "loginModeToggle");
             // Set directly too, so no second device has to confirm the code.
             window->findChild<DesktopLoginForm *>()->showQrConfirmed();
         }});
    add({.name = QStringLiteral("desktop_register_countdown"),
         .wholeWindow = true,
         .make = loginWindow,
         .settle = [](QWidget *, QWidget *window) {
             click(window, "registerLink");
             // Gives the register page time to appear before its field is looked up and clicked.
             wait(400);
             auto *email = window->findChild<QLineEdit *>(QStringLiteral("registerEmail"));
             QTest::mouseClick(email, Qt::LeftButton);
             email->clear();
             QTest::keyClicks(email, QStringLiteral("new@example.org"));
             click(window, "sendCodeButton");
             // Leaves time for the peer to answer the code request and for the countdown to be
             // under way.
             wait(2200);
         }});
    add({.name = QStringLiteral("desktop_tools"), .wholeWindow = true, .make = signedOutToolsPage});
    add({.name = QStringLiteral("desktop_tools_logout_dialog"),
         .wholeWindow = true,
         .make = signedOutToolsPage,
         .settle = [](QWidget *page, QWidget *window) {
             // The layer is created before the dialog is asked for, so it exists when the dialog
             // opens.
             new OverlayLayer(window);
             // The cast holds because this entry's `make` returns a DesktopToolsPage.
             static_cast<DesktopToolsPage *>(page)->showLogoutDialog();
         }});
    add({.name = QStringLiteral("desktop_agreement"),
         .wholeWindow = true,
         .make = signedOutToolsPage,
         .settle = [](QWidget *, QWidget *window) {
             new OverlayLayer(window);
             openTermsOfService(AgreementPanel::Look::desktop());
             // Lets the panel finish appearing before the shot.
             wait(200);
         }});
}
