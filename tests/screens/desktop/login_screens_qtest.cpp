// The desktop's signed-out screens driven with the mouse and keys against the service peer: the
// login form and its QR panel, the login window's pages, the register page, the agreement dialog,
// the tools page with its logout dialog, and a logout followed by a second sign-in in the same run.

#include "base/app_path.h"
#include "base/package_info.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/account_flows.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"
#include "screens/desktop/desktop_login_form.h"
#include "screens/desktop/desktop_login_window.h"
#include "screens/desktop/desktop_qr_expired_overlay.h"
#include "screens/desktop/desktop_register_page.h"
#include "screens/desktop/desktop_setting_row.h"
#include "screens/desktop/desktop_tools_page.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "service_api/register_controller.h"
#include "service_api/user_controller.h"
#include "support/controller_stack.h"
#include "support/login_screen_stack.h"
#include "support/qr_box_picture.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/app_image.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/image_view.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/verify_code_button.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFrame>

using namespace talv;
using talv::test::qrCodeShows;
using talv::test::ServicePeer;

namespace {

// The account given to setUpServices() before each test. The sign-in tests type these same values
// and the phone's token is issued for this address, so the peer and the form have to go on sharing
// them.
const QString kEmail = QStringLiteral("user@example.org");
const QString kPassword = QStringLiteral("pw-Secret-9");

// A failed QVERIFY2 returns from this helper only. The test is marked as failed but its function
// runs on, so a caller that uses the widget afterwards still needs its own check.
void click(QWidget *widget)
{
    QVERIFY2(widget, "no such widget");
    // isVisible() is false as soon as one ancestor is hidden, so a control on the page that is not
    // showing is refused here instead of being clicked behind the user's back.
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + " is hidden"));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Clicks into a field and types as a user does.
void type(QLineEdit *field, const QString &text)
{
    // Text is added to what the field already holds; nothing is cleared first. Callers with an
    // empty string skip the call, which leaves the field without focus as well as without text.
    QVERIFY2(field, "no such field");
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTest::keyClicks(field, text);
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around every test and every data row,
// so each row starts with new services and a new window. The window, overlay layer, toast list,
// service peer and lookup helpers come from the private base. The usual course of a test is to
// prepare the peer, register the controllers, show() a screen, drive it by object name, and
// compare the screen, the controller and the peer's journal.
class LoginScreensTest final : public QObject, private test::LoginScreenStack
{
    Q_OBJECT

private:
    // Borrowed from `services`, which owns it; valid from init() until cleanup() drops the
    // services.
    MemorySecretStore *secrets = nullptr;

    // Puts `screen` in the window in place of what was there.
    void show(QWidget *screen)
    {
        // takeAt() hands over the layout item but not its widget, so the two are disposed of
        // separately. The widget goes through deleteLater() because show() also runs from signals
        // that the old screen itself set off, for instance a click on its login button, and
        // deleting it at once would destroy an object whose handler is still on the stack.
        QLayout *layout = window->layout();
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *old = item->widget())
                old->deleteLater();
            delete item;
        }
        layout->addWidget(screen);
        screen->show();
        // Lets the show and layout events through, so the widgets have their real geometry before
        // a test clicks at their centres.
        QCoreApplication::processEvents();
    }

    // Registered through a factory because the controller is built around an ApiClient. Tests keep
    // the returned reference to compare what the screen shows with what the controller holds.
    LoginController &loginController()
    {
        return ControllerRegistry::instance().put<LoginController>(
            [] { return std::make_unique<LoginController>(ApiClient::instance()); });
    }

    // Some pixel of the widget's own drawing is not transparent.
    static bool drawsSomething(QWidget *widget)
    {
        // grab() renders the widget off screen, children and background included, and ARGB32 gives
        // every pixel its own alpha. A widget of zero size yields an image with no pixels and so
        // counts as drawing nothing.
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
            }
        }
        return false;
    }

    // Returns false after 10 s instead of failing, so callers wrap it in QVERIFY. It fits the
    // first code only: while an old code is still held it returns at once, which is why the
    // refresh tests wait for content that differs from the old one.
    bool waitForCode(LoginController &login)
    {
        return QTest::qWaitFor([&] { return !login.qrContent().isEmpty(); }, 10000);
    }

    // Has to run before the dialog is opened. The file is flushed and closed when `file` leaves
    // scope, so a panel opened afterwards reads the whole text; a second call with the same name
    // replaces the first text.
    void writeDocument(const QString &name, const QString &text)
    {
        QDir(assets->path()).mkpath(QStringLiteral("docs"));
        QFile file(assets->path() + QStringLiteral("/docs/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Plain pictures in place of the desktop set, so every tappable picture has a size.
    static void fillPictures()
    {
        const char *const pictures[] = {"pc_clear.png",
                                        "pc_right_qrcode.png",
                                        "pc_right_computer.png",
                                        "pc_login_touxiang.png",
                                        "pc_login_suo.png",
                                        "pc_qr_refresh.png",
                                        "pc_scan_success.png",
                                        "pc_login_back.png",
                                        "pc_setting_protocal_close.png",
                                        "pc_setting_next.png",
                                        "pc_window_min.png",
                                        "pc_window_close.png",
                                        "pc_register_selected_icon.png"};
        // One small square is encoded once and stored under each name, since the cache takes the
        // encoded bytes of a picture and not a decoded image.
        QImage square(16, 16, QImage::Format_ARGB32);
        square.fill(Qt::gray);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
        // Names already in the cache are left alone, so repeating this before every test costs
        // little. It also means that a test which overwrites an entry must put the old bytes back
        // itself.
        for (const char *name : pictures)
            if (!ImageCache::instance().contains(QLatin1String(name)))
                ImageCache::instance().insert(QLatin1String(name), png);
    }

private slots:
    // One peer serves the whole run, so its journal can hold requests from earlier steps. Tests
    // that count requests call clearJournal() just before the action they measure.
    void initTestCase() { startPeer(); }

    void cleanupTestCase() { stopPeer(); }

    void init()
    {
        setUpServices(kEmail, kPassword);
        // A check that fails inside setUpServices() returns from that function only. Without this
        // test the lines below would go on to use `services` although its setup had failed.
        if (QTest::currentTestFailed())
            return;
        // Shortened so that page changes and countdowns finish within the waits: with a tick of
        // 100 ms, three seconds of the resend countdown pass in about 0.3 s.
        timings().pageAnimation = std::chrono::milliseconds(30);
        timings().verifyCodeTick = std::chrono::milliseconds(100);
        secrets = &services->secrets();
        fillPictures();
        openWindow(QSize(1000, 680));
    }

    // The window goes first, while the services its screens use still exist. The update hook is
    // emptied because a test may have installed one that refers to its own local variables, and
    // `secrets` is cleared before its owner goes.
    void cleanup()
    {
        closeWindow();
        setUpdateCheck({});
        secrets = nullptr;
        dropServices();
    }

    // --- The login form ---------------------------------------------------------------------

    void loginFormMessages_data()
    {
        // `sent` says whether the click is expected to reach /auth/login at all, which separates
        // the form's own refusals from those of the service.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("sent");
        // Shared by two rows on purpose: the form does not judge the address, so a malformed one
        // is posted and comes back with the same message as a wrong password.
        const QString rejected = QStringLiteral("登录失败: 请检查您的用户名和密码 [AU01]");
        QTest::newRow("both empty")
            << QString() << QString() << QStringLiteral("请输入邮箱") << false;
        QTest::newRow("password empty")
            << kEmail << QString() << QStringLiteral("请输入密码") << false;
        QTest::newRow("wrong password") << kEmail << QStringLiteral("wrong") << rejected << true;
        QTest::newRow("malformed address goes out unchanged")
            << QStringLiteral("not an address") << QStringLiteral("x") << rejected << true;
    }
    void loginFormMessages()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        QFETCH(bool, sent);
        LoginController &login = loginController();
        show(new DesktopLoginForm({}));
        // Cleared after the form is up and before anything is typed, so the posts counted below
        // belong to this row's click.
        peer->clearJournal();
        if (!email.isEmpty())
            type(find<QLineEdit>("emailField"), email);
        if (!password.isEmpty())
            type(find<QLineEdit>("passwordField"), password);
        // The typed text reaches the controller key by key, before the button is pressed; the
        // login then works from these values.
        QCOMPARE(login.email(), email);
        QCOMPARE(login.password(), password);
        QSignalSpy home(&login, &LoginController::homeRequested);

        click(find<QWidget>("loginButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!toasts.isEmpty(), 10000);
        // The whole list is compared, so a second toast fails the row too. With both fields empty
        // only the e-mail is asked for, which shows that it is checked before the password.
        QCOMPARE(toasts, QStringList{toast});
        const auto posted = requests(QStringLiteral("/auth/login"));
        QCOMPARE(posted.size(), sent ? 1 : 0);
        if (sent) {
            // The size comparison above has already returned if nothing was posted, so index 0
            // exists here. The journal keeps the body as a string, which is parsed again to see
            // the address exactly as it was sent.
            const QJsonObject body =
                QJsonDocument::fromJson(posted[0].value(QStringLiteral("body")).toString().toUtf8())
                    .object();
            QCOMPARE(body.value(QStringLiteral("email")).toString(), email);
        }
        // A refused login leaves the form as it was.
        QCOMPARE(home.count(), 0);
        QCOMPARE(find<QLineEdit>("emailField")->text(), email);
        QCOMPARE(find<QLineEdit>("passwordField")->text(), password);
        QVERIFY(find<QWidget>("accountCard")->isVisible());
        QVERIFY(!layer->loadingText());
    }

    void loginSucceedsWithTheLoadingOverlayAndAsksForHome()
    {
        LoginController &login = loginController();
        show(new DesktopLoginForm({}));
        type(find<QLineEdit>("emailField"), kEmail);
        type(find<QLineEdit>("passwordField"), kPassword);
        QSignalSpy home(&login, &LoginController::homeRequested);
        click(find<QWidget>("loginButton"));
        // Read straight after the click, with no wait in between: the overlay is raised before
        // control returns to the event loop. A wait placed here could let the reply arrive and
        // take the overlay down again.
        QCOMPARE(layer->loadingText(), std::optional<QString>(QStringLiteral("正在登录...")));
        QTRY_COMPARE_WITH_TIMEOUT(home.count(), 1, 10000);
        QVERIFY(!layer->loadingText());
        QVERIFY(toasts.isEmpty());
        // By the time home is asked for, the access token is already stored, so whatever handles
        // that signal can count on it.
        QVERIFY(secrets->entries().contains(QLatin1String(SecretStore::accessTokenEntry)));
    }

    void focusMovesTheBorderAndTheClearImage()
    {
        LoginController &login = loginController();
        show(new DesktopLoginForm({}));
        auto *emailBox = find<FieldBox>("emailBox");
        auto *passwordBox = find<FieldBox>("passwordBox");
        auto *emailClear = find<QWidget>("emailClear");
        auto *passwordClear = find<QWidget>("passwordClear");
        // Both fields exist but are empty and untouched, so neither has anything to clear.
        QVERIFY(!emailClear->isVisible() && !passwordClear->isVisible());

        type(find<QLineEdit>("emailField"), QStringLiteral("a@b.cn"));
        QVERIFY(emailBox->fieldFocused() && !passwordBox->fieldFocused());
        QVERIFY(emailClear->isVisible() && !passwordClear->isVisible());
        type(find<QLineEdit>("passwordField"), QStringLiteral("secret"));
        QVERIFY(!emailBox->fieldFocused() && passwordBox->fieldFocused());
        QVERIFY(!emailClear->isVisible() && passwordClear->isVisible());
        // The password shows one "*" per character.
        QCOMPARE(find<QLineEdit>("passwordField")->displayText(), QStringLiteral("******"));

        // Cleared with its image, the e-mail is empty in the field and in the controller.
        QTest::mouseClick(find<QLineEdit>("emailField"), Qt::LeftButton);
        // The click into the e-mail field just before is needed: without focus this image is
        // hidden, and click() refuses hidden widgets.
        click(emailClear);
        QCOMPARE(find<QLineEdit>("emailField")->text(), QString());
        QCOMPARE(login.email(), QString());
        QCOMPARE(login.password(), QStringLiteral("secret"));
        // The password is still "secret", so the complaint about the e-mail proves that the
        // controller lost its value and not just the field on screen.
        click(find<QWidget>("loginButton"));
        QCOMPARE(toasts, QStringList{QStringLiteral("请输入邮箱")});
    }

    // --- The QR panel -------------------------------------------------------------------------

    void qrValidityInMinutes_data()
    {
        // Minutes are cut off, not rounded: 300 s gives 5, 125 s gives 2 with 5 s dropped, and 59
        // s gives 0.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("line");
        QTest::newRow("300 s") << 300 << QStringLiteral("二维码5分钟内有效");
        QTest::newRow("125 s") << 125 << QStringLiteral("二维码2分钟内有效");
        QTest::newRow("under a minute") << 59 << QStringLiteral("二维码0分钟内有效");
    }
    void qrValidityInMinutes()
    {
        QFETCH(int, seconds);
        QFETCH(QString, line);
        // Set before the form is shown, because showing it is what requests the first code; a
        // later setting would miss that request.
        peer->control(QStringLiteral("qr_expire"), {{"expire_time", seconds}});
        LoginController &login = loginController();
        show(new DesktopLoginForm({}));
        auto *minutes = find<StyledText>("qrMinutesLine");
        QCOMPARE(minutes->text(), QStringLiteral("二维码5分钟内有效")); // before the first code
        QVERIFY(waitForCode(login));

        click(find<QWidget>("loginModeToggle"));
        // Exactly one card shows at a time, and the toggle carries the picture of the mode a click
        // would lead to: the computer while the code shows, the code while the fields show.
        QVERIFY(find<QWidget>("qrCard")->isVisible());
        QVERIFY(!find<QWidget>("accountCard")->isVisible());
        QCOMPARE(find<ImageView>("loginModeToggle")->image().name(),
                 QStringLiteral("pc_right_computer.png"));
        // The view must hold the controller's current content, and modules() above zero shows that
        // this text was turned into a drawable code.
        QCOMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
        QVERIFY(find<QrCodeView>("qrCode")->modules() > 0);
        QCOMPARE(minutes->text(), line);

        click(find<QWidget>("loginModeToggle"));
        QVERIFY(find<QWidget>("accountCard")->isVisible());
        QCOMPARE(find<ImageView>("loginModeToggle")->image().name(),
                 QStringLiteral("pc_right_qrcode.png"));
    }

    void anExpiredCodeIsCoveredUntilRefreshed()
    {
        // Every second of validity now lasts 100 ms, so a code valid for 3 s runs out after
        // roughly 0.3 s.
        timings().qrCountdownTick = std::chrono::milliseconds(100);
        peer->control(QStringLiteral("qr_expire"), {{"expire_time", 3}});
        LoginController &login = loginController();
        auto *form = new DesktopLoginForm({});
        show(form);
        click(find<QWidget>("loginModeToggle"));
        QVERIFY(waitForCode(login));
        // Kept because a refresh leaves the old content in place until the new code comes; only a
        // comparison with this value tells when the new one has arrived.
        const QString first = login.qrContent();
        auto *overlay = find<QWidget>("qrExpiredOverlay");
        QVERIFY(!overlay->isVisible());
        QVERIFY(qrCodeShows(find<QWidget>("qrBox")));
        // Covered on the tick after the last second of validity, and the poll stops.
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 5000);
        // Three ticks of 100 ms make 300 ms, but the clock starts only once waitForCode() has
        // noticed the code, so part of the first tick may be over. The bound of 250 ms leaves room
        // for that and still catches a cover that comes a whole tick early.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(!login.isQrPolling());
        QVERIFY(!qrCodeShows(find<QWidget>("qrBox")));

        // Leaves the first code's request out of the count below, which has to be exactly one for
        // a single press of the button.
        peer->clearJournal();
        click(find<QWidget>("qrRefreshButton"));
        // The overlay goes at once; the old code stays until the new one arrives.
        QVERIFY(!overlay->isVisible());
        QVERIFY(!form->qrExpired());
        QVERIFY(qrCodeShows(find<QWidget>("qrBox")));
        QTRY_VERIFY_WITH_TIMEOUT(login.qrContent() != first, 10000);
        QCOMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
        QCOMPARE(requests(QStringLiteral("/qr_login/generate")).size(), 1);
        // Expiry stopped the poll, so a refresh has to start it again; otherwise the new code
        // would show but a confirmation would go unnoticed.
        QVERIFY(login.isQrPolling());
    }

    // A code request that fails, at the start or on a refresh, leaves the panel with a message
    // and the retry button, which brings a code that is polled.
    void aFailedCodeRequestOffersARetry_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("the first code") << true;
        QTest::newRow("a refreshed code") << false;
    }
    void aFailedCodeRequestOffersARetry()
    {
        QFETCH(bool, atStart);
        // With "times" at 1 the peer fails a single request, so the retry further down succeeds
        // without the fault being lifted.
        const QJsonObject fault{{"path", QString(kApi + QStringLiteral("/qr_login/generate"))},
                                {"status", 500},
                                {"times", 1}};
        timings().qrCountdownTick = std::chrono::milliseconds(100);
        // At 300 ticks of 100 ms the code lasts about 30 s and does not run out during its checks.
        // At 1 it expires almost at once, which brings up the refresh button that the second row
        // needs.
        peer->control(QStringLiteral("qr_expire"), {{"expire_time", atStart ? 300 : 1}});
        if (atStart)
            peer->fault(fault);
        LoginController &login = loginController();
        auto *form = new DesktopLoginForm({});
        show(form);
        click(find<QWidget>("loginModeToggle"));
        auto *overlay = find<DesktopQrExpiredOverlay>("qrExpiredOverlay");
        // The order matters. The first code must succeed and expire; then the validity is raised,
        // so that the code from the retry is not covered again at once; and the fault is set only
        // just before the refresh it has to hit.
        if (!atStart) {
            QVERIFY(waitForCode(login));
            QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 5000);
            peer->control(QStringLiteral("qr_expire"), {{"expire_time", 300}});
            peer->fault(fault);
            click(find<QWidget>("qrRefreshButton"));
        }
        // Failure and expiry share one overlay, so its visibility alone would not tell them apart.
        // In the refresh row the expired cover was up a moment ago, hence the wait on the
        // controller's own flag and the look at the message.
        QTRY_VERIFY_WITH_TIMEOUT(login.qrFailed(), 10000);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->message(), QStringLiteral("二维码获取失败"));
        QVERIFY(find<QWidget>("qrRefreshButton")->isVisible());
        QVERIFY(!login.isQrPolling());

        // Either empty, when the first request failed, or the expired code, when a refresh did.
        // The wait below therefore asks for content that is both present and different.
        const QString before = login.qrContent();
        click(find<QWidget>("qrRefreshButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!login.qrContent().isEmpty() && login.qrContent() != before,
                                 10000);
        QVERIFY(!overlay->isVisible());
        QVERIFY(!form->qrFailed());
        QVERIFY(login.isQrPolling());
        QCOMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
    }

    void aCodeConfirmedByThePhoneLeadsHomeAfterTheSuccessMark()
    {
        // The peer has to know the phone's token before the phone uses it. It belongs to the same
        // account, so the desktop is signed in as that user.
        peer->token(QStringLiteral("phone-token"), kEmail);
        LoginController &login = loginController();
        show(new DesktopLoginForm({}));
        click(find<QWidget>("loginModeToggle"));
        QVERIFY(waitForCode(login));
        // This route announces home through ScreenEvents after the success mark, unlike the
        // password login, whose signal comes from the controller itself.
        QSignalSpy home(&ScreenEvents::instance(), &ScreenEvents::homeWanted);

        // The phone confirms through the service, as the phone client does.
        const QJsonObject verified =
            confirmOnPhone(login.qrContent(), QStringLiteral("phone-token"));
        QCOMPARE(verified.value(QStringLiteral("ret")).toInt(), 1);
        auto *success = find<QWidget>("qrSuccessOverlay");
        QTRY_VERIFY_WITH_TIMEOUT(success->isVisible(), 10000);
        QVERIFY(!qrCodeShows(find<QWidget>("qrBox")));
        QElapsedTimer clock;
        // Started once the mark is seen, which is slightly later than it appeared. The measured
        // pause is thus shorter than the real one, and at least 300 ms of it must remain before
        // home is asked for.
        clock.start();
        QCOMPARE(home.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(home.count(), 1, 5000);
        QVERIFY(clock.elapsed() >= 300);
        // The mark stays up until the screen is replaced, so the form does not flash back to the
        // code while home is on its way.
        QVERIFY(success->isVisible());
        QVERIFY(secrets->entries().contains(QLatin1String(SecretStore::accessTokenEntry)));
        QVERIFY(!login.isQrPolling());
    }

    // --- The login window ---------------------------------------------------------------------

    void windowPagesKeepWhatWasTyped()
    {
        LoginController &login = loginController();
        auto *screen = new DesktopLoginWindow;
        // The version is not there at construction; it is filled in after the window is shown,
        // hence the wait below. A package without a version skips that check.
        QCOMPARE(screen->versionText(), QString());
        show(screen);
        const QString version = PackageInfo::current().version;
        if (!version.isEmpty())
            QTRY_COMPARE(find<StyledText>("versionText")->text(), QStringLiteral("v") + version);

        type(find<QLineEdit>("emailField"), QStringLiteral("typed@example.org"));
        click(find<QWidget>("registerLink"));
        // The index changes with the click while the pages are still moving. Visibility is waited
        // for separately, since both pages can be in sight until the animation ends.
        QCOMPARE(screen->pageIndex(), 1);
        QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        QTRY_VERIFY(!find<QWidget>("DesktopLoginForm")->isVisible());
        type(find<QLineEdit>("registerEmail"), QStringLiteral("new@example.org"));

        // A new QR code redraws the form but keeps the page.
        QSignalSpy changed(&login, &LoginController::changed);
        // Asks for a new code while the register page is in front, to set off the controller's
        // change signal. The form behind takes the update, and the user must not be thrown back to
        // it.
        login.startQrLogin();
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 10000);
        QCOMPARE(screen->pageIndex(), 1);

        click(find<QWidget>("registerBack"));
        QCOMPARE(screen->pageIndex(), 0);
        QTRY_VERIFY(find<QWidget>("DesktopLoginForm")->isVisible());
        QCOMPARE(find<QLineEdit>("emailField")->text(), QStringLiteral("typed@example.org"));
        click(find<QWidget>("registerLink"));
        QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        QCOMPARE(find<QLineEdit>("registerEmail")->text(), QStringLiteral("new@example.org"));

        // A new window starts on the login form with the values kept by the controllers.
        auto *again = new DesktopLoginWindow;
        show(again);
        // The page index belongs to the window and starts at 0 again, whereas the typed text is
        // held by the controllers. That is why the register field is already filled although its
        // page has not been opened in this window.
        QCOMPARE(again->pageIndex(), 0);
        QCOMPARE(find<QLineEdit>("registerEmail")->text(), QStringLiteral("new@example.org"));
    }

    // --- The register page --------------------------------------------------------------------

    void sendingTheCodeChecksTheAddress_data()
    {
        // `accepted` is the page's own verdict, reached before any request. The rows bracket the
        // rule for the ending: two letters pass, five do not, and a domain without a dot fails.
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("domain without a dot") << QStringLiteral("user@localhost") << false;
        QTest::newRow("no at sign") << QStringLiteral("user.example.org") << false;
        QTest::newRow("ending of five") << QStringLiteral("a@b.abcde") << false;
        QTest::newRow("space inside") << QStringLiteral("us er@example.org") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("ending of two") << QStringLiteral("a@b.cn") << true;
        QTest::newRow("dots, hyphens, sub-domains")
            << QStringLiteral("first.last-1@mail.my-host.example.info") << true;
    }
    void sendingTheCodeChecksTheAddress()
    {
        QFETCH(QString, email);
        QFETCH(bool, accepted);
        loginController();
        auto *screen = new DesktopLoginWindow;
        show(screen);
        click(find<QWidget>("registerLink"));
        QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        // Opening the pages may have caused traffic of its own; from here on the journal shows
        // only what the send button causes.
        peer->clearJournal();
        if (!email.isEmpty())
            type(find<QLineEdit>("registerEmail"), email);
        auto *button = find<VerifyCodeButton>("sendCodeButton");
        click(button);
        if (!accepted) {
            QCOMPARE(toasts, QStringList{QStringLiteral("请输入正确的邮箱")});
            // A refused address must leave the button ready, or the user would have to sit out a
            // countdown for a code that was never sent.
            QVERIFY(!button->counting());
            QCOMPARE(button->label(), QStringLiteral("发送验证码"));
            // Time for a request to go out: none does (a check that nothing happens).
            QTest::qWait(100);
            QVERIFY(requests(QStringLiteral("/auth/send_verify")).isEmpty());
            return;
        }
        // The countdown starts with the click and does not wait for the service's answer; the
        // toast follows when the reply is in.
        QVERIFY(button->counting());
        QTRY_COMPARE_WITH_TIMEOUT(toasts, QStringList{QStringLiteral("验证码已发送")}, 10000);
        QCOMPARE(requests(QStringLiteral("/auth/send_verify")).size(), 1);
    }

    void aSecondTapWithinTheCountdownAsksAgainWithoutRestartingIt()
    {
        loginController();
        show(new DesktopLoginWindow);
        click(find<QWidget>("registerLink"));
        QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        peer->clearJournal();
        type(find<QLineEdit>("registerEmail"), QStringLiteral("twice@example.org"));
        auto *button = find<VerifyCodeButton>("sendCodeButton");
        click(button);
        // Lets the countdown fall before the second press. Had the press come at once, a restarted
        // countdown and one that simply ran on would show about the same number.
        QTRY_VERIFY_WITH_TIMEOUT(button->secondsLeft() <= 57, 5000);
        const int left = button->secondsLeft();
        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("/auth/send_verify")).size(), 2, 10000);
        // Read after both requests have arrived. A restart would have lifted the number above the
        // one noted before the second press.
        QVERIFY(button->secondsLeft() <= left);
        QVERIFY(button->label().endsWith(QStringLiteral("s后可重发")));
    }

    // `expected` lists the toasts in order and `sent` counts the posts to /auth/register.
    // Differing passwords give two messages and no post. Two empty passwords are equal, so they
    // pass that comparison and it is the service that refuses them.
    void registering_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("sent");
        QTest::newRow("passwords differ")
            << QStringLiteral("abc123") << QStringLiteral("abc124") << true
            << QStringList{QStringLiteral("请确认密码输入是否正确"), QStringLiteral("注册失败")}
            << 0;
        QTest::newRow("everything empty goes to the service")
            << QString() << QString() << false << QStringList{QStringLiteral("注册失败")} << 1;
        QTest::newRow("right code") << QStringLiteral("abc123") << QStringLiteral("abc123") << true
                                    << QStringList{QStringLiteral("注册成功")} << 1;
    }
    void registering()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(bool, withCode);
        QFETCH(QStringList, expected);
        QFETCH(int, sent);
        loginController();
        auto *screen = new DesktopLoginWindow;
        show(screen);
        click(find<QWidget>("registerLink"));
        QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        const QString email = QStringLiteral("fresh@example.org");
        // The code is read from the peer's state, where it is stored under the address, in place
        // of a mailbox. The row therefore has to request one first, with the address already
        // typed.
        if (withCode) {
            type(find<QLineEdit>("registerEmail"), email);
            click(find<QWidget>("sendCodeButton"));
            QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, 10000);
            // Removes the "code sent" toast, so that the list compared after the register click
            // holds only that click's messages.
            toasts.clear();
            const QString code = peer->read(QStringLiteral("state"))
                                     .value(QStringLiteral("verify_codes"))
                                     .toObject()
                                     .value(email)
                                     .toString();
            QVERIFY(!code.isEmpty());
            type(find<QLineEdit>("registerCode"), code);
            // This field is masked with one bullet per character, unlike the login password, which
            // shows asterisks.
            QCOMPARE(find<QLineEdit>("registerCode")->displayText(),
                     QString(code.size(), QChar(0x2022)));
        }
        if (!password.isEmpty())
            type(find<QLineEdit>("registerPassword"), password);
        if (!repeat.isEmpty())
            type(find<QLineEdit>("registerRepeat"), repeat);
        // The request for the code lies before this point, so the journal now starts with the
        // register click.
        peer->clearJournal();
        click(find<QWidget>("registerButton"));
        QTRY_COMPARE_WITH_TIMEOUT(toasts, expected, 10000);
        QCOMPARE(requests(QStringLiteral("/auth/register")).size(), sent);
        // Only a success leads back to the login form at index 0; after a refusal the user stays
        // on the register page and can correct the input.
        const bool registered = expected == QStringList{QStringLiteral("注册成功")};
        QCOMPARE(screen->pageIndex(), registered ? 0 : 1);
        // The typed values stay, whatever the outcome.
        QCOMPARE(find<QLineEdit>("registerPassword")->text(), password);
        QCOMPARE(find<QLineEdit>("registerRepeat")->text(), repeat);
    }

    // --- The agreement dialog -----------------------------------------------------------------

    void agreementLinksOpenTheirDocument_data()
    {
        // `fromTools` picks the screen the link is on. The register page and the tools page reach
        // the same two documents through differently named controls.
        QTest::addColumn<bool>("fromTools");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("marker");
        QTest::newRow("register page, terms")
            << false << QStringLiteral("tosLink") << QStringLiteral("服务条款")
            << QStringLiteral("terms-marker");
        QTest::newRow("register page, privacy")
            << false << QStringLiteral("privacyLink") << QStringLiteral("隐私政策")
            << QStringLiteral("privacy-marker");
        QTest::newRow("tools page, terms")
            << true << QStringLiteral("rowTerms") << QStringLiteral("服务条款")
            << QStringLiteral("terms-marker");
        QTest::newRow("tools page, privacy")
            << true << QStringLiteral("rowPrivacy") << QStringLiteral("隐私政策")
            << QStringLiteral("privacy-marker");
    }
    void agreementLinksOpenTheirDocument()
    {
        QFETCH(bool, fromTools);
        QFETCH(QString, link);
        QFETCH(QString, title);
        QFETCH(QString, marker);
        // Both documents are written in every row, so a link that opens the wrong one still loads
        // a text and is caught by the missing marker.
        writeDocument(QStringLiteral("tos.md"), QStringLiteral("# Terms\n\nterms-marker\n"));
        writeDocument(QStringLiteral("privacy.md"),
                      QStringLiteral("# Privacy\n\nprivacy-marker\n"));
        loginController();
        if (fromTools) {
            show(new DesktopToolsPage);
        } else {
            show(new DesktopLoginWindow);
            click(find<QWidget>("registerLink"));
            QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        }
        click(window->findChild<QWidget *>(link));
        QCOMPARE(layer->openDialogs(), 1);
        // The cast gives null when some other dialog is open, so the check below covers both the
        // presence and the kind of the dialog.
        auto *panel = qobject_cast<AgreementPanel *>(layer->dialogContent());
        QVERIFY(panel);
        // No object name is given, so this takes the first StyledText found under the panel. A
        // text placed before the title would be compared in its place.
        QCOMPARE(panel->findChild<StyledText *>()->text(), title);
        // The text is loaded after the dialog opens. Reading the document before this state is
        // reached could find it still empty.
        QTRY_COMPARE(panel->state(), AgreementPanel::State::shown);
        QVERIFY(panel->document()->toPlainText().contains(marker));

        // The close image closes it.
        click(panel->findChild<QWidget *>(QStringLiteral("agreementClose")));
        QTRY_COMPARE(layer->openDialogs(), 0);
    }

    // Controls that are pictures draw a glyph in their box when their picture could not be
    // deciphered: they stay in sight and do what they do.
    void controlsWhosePictureIsMissingStayReachable()
    {
        // Covers both pictures of the mode toggle, because the control swaps between them and each
        // has to fall back by itself.
        const QStringList pictures{"pc_window_min.png", "pc_window_close.png",
                                   "pc_right_qrcode.png", "pc_right_computer.png",
                                   "pc_setting_protocal_close.png"};
        QHash<QString, QByteArray> kept;
        for (const QString &name : pictures) {
            kept.insert(name, ImageCache::instance().cachedImage(name));
            ImageCache::instance().insert(name, QByteArrayLiteral("no picture"));
        }
        // Runs on every way out, a failed check included. The cache outlives this test and
        // fillPictures() skips names it already has, so without this the unreadable bytes would
        // stay for the tests that follow.
        const auto restore = qScopeGuard([&] {
            for (auto it = kept.cbegin(); it != kept.cend(); ++it)
                ImageCache::instance().insert(it.key(), it.value());
        });
        writeDocument(QStringLiteral("tos.md"), QStringLiteral("# Terms\n\nterms\n"));
        loginController();
        show(new DesktopLoginWindow);
        for (const char *name : {"loginWindowMin", "loginWindowClose", "loginModeToggle"}) {
            auto *control = find<ImageView>(name);
            QVERIFY2(control && control->showsFallback(), name);
            QVERIFY2(control->isVisible(), name);
            // An unreadable picture gives no size of its own. The control needs a width and height
            // from elsewhere, or it would be visible by its flag and yet impossible to hit.
            QVERIFY2(control->width() > 0 && control->height() > 0, name);
            QVERIFY2(drawsSomething(control), name);
        }

        click(find<QWidget>("loginModeToggle"));
        QVERIFY(find<QWidget>("qrCard")->isVisible());
        // After the click the control shows its other picture, which is unreadable too, so the
        // fallback must survive the change.
        QVERIFY(find<ImageView>("loginModeToggle")->showsFallback());
        click(find<QWidget>("loginModeToggle"));
        QVERIFY(find<QWidget>("accountCard")->isVisible());

        click(find<QWidget>("registerLink"));
        QTRY_VERIFY(find<QWidget>("DesktopRegisterPage")->isVisible());
        click(find<QWidget>("tosLink"));
        auto *panel = qobject_cast<AgreementPanel *>(layer->dialogContent());
        QVERIFY(panel);
        auto *close = panel->findChild<ImageView *>(QStringLiteral("agreementClose"));
        QVERIFY(close && close->showsFallback() && close->width() > 0);
        click(close);
        QTRY_COMPARE(layer->openDialogs(), 0);

        // Comes last because the window is minimised from here on and no longer fit to be clicked
        // in.
        click(find<QWidget>("loginWindowMin"));
        QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);
    }

    void agreementDocumentStylesAndScrolling()
    {
        QString text = QStringLiteral("# Heading one\n\nA paragraph with *emphasis* and a "
                                      "[link](https://www.example.org).\n\n## Heading two\n\n"
                                      "- an item\n\n### Heading three\n\n");
        // Sixty short paragraphs are more than a panel of 400 pixels can show at once, which gives
        // the scroll bar below a range.
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("Line %1 of a long document.\n\n").arg(i);
        writeDocument(QStringLiteral("tos.md"), text);
        openTermsOfService(AgreementPanel::Look::desktop());
        auto *panel = qobject_cast<AgreementPanel *>(layer->dialogContent());
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(600, 400));
        QTRY_COMPARE(panel->state(), AgreementPanel::State::shown);

        // The looks of a single character, gathered in one value so that pieces of text can be
        // compared with each other as well as with fixed numbers.
        struct Seen
        {
            QColor color;
            int pixelSize;
            int weight;
            bool italic;
            bool anchor;
        };
        // charFormat() describes the character before the cursor. The start of the match would
        // report whatever precedes the words, so the cursor is moved one further, behind their
        // first letter. The words must occur in the document, and the first match is the one that
        // counts.
        const auto seen = [&](const QString &words) -> Seen {
            QTextDocument *document = panel->document()->document();
            const QTextCursor found = document->find(words);
            QTextCursor at(document);
            at.setPosition(found.selectionStart() + 1);
            const QTextCharFormat format = at.charFormat();
            return {format.foreground().color(), format.font().pixelSize(), format.fontWeight(),
                    format.fontItalic(), format.isAnchor()};
        };
        const Seen paragraph = seen(QStringLiteral("A paragraph"));
        // White at an alpha of 0x8C, which is 140 of 255 or about 55 %. The first heading below is
        // plain white and so stands out from the text.
        QCOMPARE(paragraph.color, QColor(0xFF, 0xFF, 0xFF, 0x8C));
        QCOMPARE(paragraph.pixelSize, 12);
        QCOMPARE(paragraph.weight, 300);
        const Seen item = seen(QStringLiteral("an item"));
        QCOMPARE(item.color, paragraph.color);
        QCOMPARE(item.pixelSize, 12);
        const Seen one = seen(QStringLiteral("Heading one"));
        QCOMPARE(one.color, QColor(Qt::white));
        QCOMPARE(one.pixelSize, 18);
        QCOMPARE(one.weight, 400);
        const Seen two = seen(QStringLiteral("Heading two"));
        QCOMPARE(two.pixelSize, 14);
        QCOMPARE(two.weight, 300);
        // Deeper headings, emphasis and links keep the renderer's own looks.
        const Seen three = seen(QStringLiteral("Heading three"));
        // Just the three sizes set for text and the first two headings are ruled out; the
        // renderer's own size is left open.
        QVERIFY(three.pixelSize != 12 && three.pixelSize != 14 && three.pixelSize != 18);
        QVERIFY(seen(QStringLiteral("emphasis")).italic);
        // The first "link" in the text is the link's own label, since the address is kept in the
        // format and not in the visible words.
        const Seen link = seen(QStringLiteral("link"));
        QVERIFY(link.anchor);
        QVERIFY(link.color != paragraph.color);

        // A long document scrolls inside the panel; the header stays.
        QScrollBar *bar = panel->document()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // It opens at the document's start.
        QCOMPARE(bar->value(), 0);
        auto *close = panel->findChild<QWidget *>(QStringLiteral("agreementClose"));
        // Taken in window coordinates, so any movement of the header shows up, whichever widget it
        // would come from.
        const QPoint closeAt = close->mapTo(window, QPoint());
        bar->setValue(bar->maximum());
        QCOMPARE(close->mapTo(window, QPoint()), closeAt);

        // A press beside the panel closes it.
        QTest::mouseClick(window->childAt(5, 5), Qt::LeftButton, {}, QPoint(1, 1));
        QTRY_COMPARE(layer->openDialogs(), 0);
    }

    // At the design size and at 1.5 times it the text keeps its room inside the panel: beside
    // it, above it, and under it, where the panel's rounded edge would otherwise cut it.
    void agreementTextKeepsItsInsetAtEveryScale()
    {
        QString text = QStringLiteral("## Heading two\n\n");
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("Line %1 of a long document.\n\n").arg(i);
        writeDocument(QStringLiteral("tos.md"), text);
        DesignScale::setDesignSize({1000, 680});
        // The design size is shared by all screens. The guard puts it back even when a check fails
        // half-way, so later tests are not laid out at this scale.
        const auto unscaled = qScopeGuard([] { DesignScale::setDesignSize({}); });
        // 1000 gives a scale of 1 with a height of 680, and 1500 gives 1.5 with 1020. The window
        // keeps the proportions of the design.
        for (const int width : {1000, 1500}) {
            const double scale = width / 1000.0;
            window->resize(width, qRound(680 * scale));
            QTRY_COMPARE(window->width(), width);
            openTermsOfService(AgreementPanel::Look::desktop());
            auto *panel = qobject_cast<AgreementPanel *>(layer->dialogContent());
            QVERIFY(panel);
            QTRY_COMPARE(panel->state(), AgreementPanel::State::shown);
            // At 1.5 the panel of 600 by 400 becomes 900 by 600.
            QCOMPARE(panel->size(), QSize(qRound(600 * scale), qRound(400 * scale)));
            QTextBrowser *view = panel->document();
            const QRect shown(view->mapTo(panel, QPoint(0, 0)), view->size());
            // QRect::bottom() is the last row inside the rectangle, so one is taken off the height
            // to get the true gap. In a panel of 400 a view ending at row 384 leaves 399 - 384 =
            // 15. At 1.5 the gap is 22.5, which qRound() takes to 23.
            QCOMPARE(panel->height() - 1 - shown.bottom(), qRound(15 * scale));
            // The side and top insets are margins of the document's root frame and not a gap
            // around the view. They are kept as fractions, so at 1.5 they are compared with 22.5
            // and 7.5 without rounding.
            const QTextFrameFormat room = view->document()->rootFrame()->frameFormat();
            QCOMPARE(room.leftMargin(), 15 * scale);
            QCOMPARE(room.rightMargin(), 15 * scale);
            QCOMPARE(room.topMargin(), 5 * scale);
            // Closed before the next round, so the next width gets a panel opened at its own scale
            // and the dialog count starts from zero.
            click(panel->findChild<QWidget *>(QStringLiteral("agreementClose")));
            QTRY_COMPARE(layer->openDialogs(), 0);
        }
    }

    // Needs docs/privacy.md to be absent, so nothing is written first. The error has to name the
    // file it looked for, and the panel must still close like one that loaded.
    void aMissingDocumentShowsItsError()
    {
        openPrivacyPolicy(AgreementPanel::Look::desktop());
        auto *panel = qobject_cast<AgreementPanel *>(layer->dialogContent());
        QVERIFY(panel);
        QTRY_COMPARE(panel->state(), AgreementPanel::State::failed);
        QVERIFY(panel->errorText().contains(QStringLiteral("docs/privacy.md")));
        click(panel->findChild<QWidget *>(QStringLiteral("agreementClose")));
        QTRY_COMPARE(layer->openDialogs(), 0);
    }

    // --- The tools page -----------------------------------------------------------------------

    void signedOutToolsPage()
    {
        auto &user = ControllerRegistry::instance().put<UserController>();
        // Set before the page is built, so the page starts out signed out instead of changing
        // while it is checked.
        user.setLoggedIn(false);
        show(new DesktopToolsPage);
        QCOMPARE(find<StyledText>("toolsUserName")->text(), QStringLiteral("未登录"));
        QCOMPARE(find<StyledText>("toolsUserEmail")->text(), QString());
        QCOMPARE(find<ImageView>("toolsAvatar")->image().name(),
                 QStringLiteral("pc_setting_logo_gray.png"));
        // The logout button is offered even when nobody is signed in.
        QVERIFY(find<QWidget>("logoutButton")->isVisible());
        // The value of a row is optional: the update row carries the running version, while the
        // terms row has none, which is different from an empty string.
        QCOMPARE(find<DesktopSettingRow>("rowUpdate")->value(),
                 std::optional<QString>(user.appVersion()));
        QCOMPARE(find<DesktopSettingRow>("rowTerms")->value(), std::nullopt);
    }

    // The header's text stands level with the avatar, signed in or out, and the header's avatar
    // and button line up with the card's rows, at the design size and at 1.5 times it.
    void toolsHeaderLinesUpWithTheCard()
    {
        ControllerRegistry::instance().put<UserController>().setLoggedIn(false);
        DesignScale::setDesignSize({1000, 680});
        const auto unscaled = qScopeGuard([] { DesignScale::setDesignSize({}); });
        for (const int width : {1000, 1500}) {
            // Multiplied before dividing, so the integer result is exact: 680 for 1000 and 1020
            // for 1500.
            window->resize(width, width * 680 / 1000);
            QTRY_COMPARE(window->width(), width);
            show(new DesktopToolsPage);
            // One page goes through both states. Signing in after it was built shows that it
            // follows the account state and does not need to be created anew.
            for (const bool signedIn : {false, true}) {
                UserInfo user;
                user.id = 7;
                user.email = kEmail;
                user.username = QStringLiteral("小明");
                AccountState::instance().setUserInfo(signedIn ? std::optional<UserInfo>(user)
                                                              : std::nullopt);
                QCoreApplication::processEvents();
                // Gives a widget's rectangle in window coordinates, so that widgets with different
                // parents can be compared directly.
                const auto box = [this](const char *name) {
                    QWidget *widget = find<QWidget>(name);
                    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
                };
                const QRect avatar = box("toolsAvatar");
                const QRect name = box("toolsUserName");
                // Signed in, the text block is the name and the e-mail together, and its common
                // centre counts. Signed out the e-mail is empty, so the name alone has to stand
                // level with the avatar.
                const QRect lines = signedIn ? name.united(box("toolsUserEmail")) : name;
                // QRect::center() works in whole pixels, so an even and an odd height can differ
                // by one even when they are truly centred.
                QVERIFY2(qAbs(lines.center().y() - avatar.center().y()) <= 1,
                         qPrintable(QStringLiteral("%1 at %2").arg(signedIn).arg(width)));
                // The card settles once its rows took the window's scale.
                QTRY_COMPARE(box("rowTerms").left(), avatar.left());
                QTRY_COMPARE(box("rowPrivacy").right(), box("logoutButton").right());
            }
        }
        // The last round leaves a user signed in, and this state is shared beyond the page.
        AccountState::instance().setUserInfo(std::nullopt);
    }

    void logoutDialogCancelChangesNothing()
    {
        ControllerRegistry::instance().put<UserController>().setLoggedIn(true);
        // Stores the mark of a signed-in session, read back as "1" below; a logout that went
        // through would change it to "0".
        AccountStore::setLoginAction(true);
        show(new DesktopToolsPage);
        QSignalSpy loginWanted(&ScreenEvents::instance(), &ScreenEvents::loginWanted);
        click(find<QWidget>("logoutButton"));
        QVERIFY(layer->isOpen(QString::fromLatin1(DesktopToolsPage::logoutDialogTag)));
        // A press beside the dialog leaves it open.
        QTest::mouseClick(window->childAt(5, 5), Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(layer->isOpen(QString::fromLatin1(DesktopToolsPage::logoutDialogTag)));
        click(find<QWidget>("logoutCancel"));
        QTRY_COMPARE(layer->openDialogs(), 0);
        // Time for a sign-out to follow: none does (a check that nothing happens).
        QTest::qWait(50);
        QCOMPARE(loginWanted.count(), 0);
        QCOMPARE(AccountStore::loginAction(), std::optional<QString>(QStringLiteral("1")));
        QVERIFY(ControllerRegistry::instance().find<UserController>()->loggedIn());
    }

    void updateCheckHoldsTheLoadingOverlayUntilItsResult()
    {
        // Holds the step that the page hands to the check. The test decides when the result comes
        // by calling it, so the overlay can be observed for as long as needed.
        std::function<void()> resultStep;
        // The hook refers to a local variable of this test, which is why cleanup() removes it
        // again.
        setUpdateCheck([&](std::function<void()> step) { resultStep = std::move(step); });
        show(new DesktopToolsPage);
        click(find<QWidget>("rowUpdate"));
        QCOMPARE(layer->loadingText(), std::optional<QString>(QStringLiteral("正在检查新版本")));
        // Calling an empty std::function throws, so the hand-over is confirmed before the step is
        // used below.
        QVERIFY(resultStep);
        QTest::qWait(100); // no time limit
        QVERIFY(layer->loadingText());
        resultStep();
        QVERIFY(!layer->loadingText());
    }

    // --- Logout, then a second sign-in in the same run -----------------------------------------

    void theWindowSaysWhenAConnectionRuns()
    {
        timings().coreRequestTimeout = std::chrono::milliseconds(5000);
        talv::test::ControllerStack stack;
        stack.buildController();
        // A bare pointer is passed on while `stack` stays the owner, so it has to be taken back
        // before the controller is dropped at the end.
        GlobalState::instance().setAppController(stack.controller.get());
        // The change of state is reported through a callback, and this waits until it has run, so
        // the note can be checked directly afterwards. The callback writes to a local of this
        // lambda. A failed check returns from the lambda only and the test goes on.
        const auto runState = [&](bool start) {
            std::optional<Result<>> result;
            stack.controller->updateStatus(start, [&](const Result<> &status) { result = status; });
            QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
            QVERIFY(result->ok());
        };

        auto *screen = new DesktopLoginWindow;
        show(screen);
        QVERIFY(!screen->connectionNote()->isVisible());
        // Started and stopped while the window is shown (a hot key does so).
        runState(true);
        QVERIFY(screen->connectionNote()->isVisible());
        QCOMPARE(screen->connectionNote()->text(), QStringLiteral("加速连接运行中"));
        runState(false);
        QVERIFY(!screen->connectionNote()->isVisible());

        // Signed out while connected: the new login window says so at once.
        runState(true);
        // The window is created while the connection is already running, so no change is announced
        // to it; it has to ask for the state itself.
        screen = new DesktopLoginWindow;
        show(screen);
        QVERIFY(screen->connectionNote()->isVisible());
        runState(false);
        QVERIFY(!screen->connectionNote()->isVisible());

        // Cleared first, so the global state does not point to a controller that the next line
        // destroys.
        GlobalState::instance().setAppController(nullptr);
        stack.dropController();
    }

    void logoutEndsTheSessionAndASecondLoginWorks()
    {
        // Short enough for several beats within the waits below, and for their absence to mean
        // something: 300 ms of silence would have held about three.
        timings().heartbeatInterval = std::chrono::milliseconds(100);
        ControllerRegistry &registry = ControllerRegistry::instance();
        registry.put<UserController>();
        LoginController &login = loginController();
        // The application root's part: home after a sign-in, a new login window after logout.
        const auto goHome = [&] {
            registry.find<UserController>()->setLoggedIn(true);
            AccountStore::setLoginAction(true);
            NodeController &nodes = registry.put<NodeController>([] {
                return std::make_unique<NodeController>(GlobalState::instance(),
                                                        ApiClient::instance());
            });
            nodes.startHeartbeat();
            show(new DesktopToolsPage);
        };
        // Both ways of signing in end in goHome: the password route signals through the
        // controller, the QR route through ScreenEvents. The receiver outlives the test, so Qt
        // would not cut these links at its end by itself; they are recorded in `connections`.
        connections.append(connect(&login, &LoginController::homeRequested, this, goHome));
        connections.append(
            connect(&ScreenEvents::instance(), &ScreenEvents::homeWanted, this, goHome));
        connections.append(connect(&ScreenEvents::instance(), &ScreenEvents::loginWanted, this,
                                   [&] { show(new DesktopLoginWindow); }));

        // First sign-in: e-mail and password.
        show(new DesktopLoginWindow);
        type(find<QLineEdit>("emailField"), kEmail);
        type(find<QLineEdit>("passwordField"), kPassword);
        click(find<QWidget>("loginButton"));
        // The page is created by goHome, so finding it shows that the whole chain from the click
        // to the signal has run.
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>("DesktopToolsPage"), 10000);
        QVERIFY(registry.find<NodeController>()->heartbeatRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("/user/heartbeat")).isEmpty(), 5000);

        // Logout through the dialog.
        click(find<QWidget>("logoutButton"));
        click(find<QWidget>("logoutConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(find<DesktopLoginWindow>("DesktopLoginWindow"), 10000);
        QCOMPARE(layer->openDialogs(), 0);
        // The old page was only marked for deletion by show(), so its absence shows that the
        // deferred delete has been carried out as well.
        QVERIFY(!find<QWidget>("DesktopToolsPage"));
        QCOMPARE(AccountStore::loginAction(), std::optional<QString>(QStringLiteral("0")));
        QVERIFY(!secrets->entries().contains(QLatin1String(SecretStore::accessTokenEntry)));
        QVERIFY(!secrets->entries().contains(QLatin1String(SecretStore::refreshTokenEntry)));
        // The controller that sends the beats is gone from the registry, while the user controller
        // stays and merely changes its state.
        QVERIFY(!registry.contains<NodeController>());
        QVERIFY(!registry.find<UserController>()->loggedIn());
        // The old session is silent; the new login window has a fresh code being polled.
        peer->clearJournal();
        QTRY_VERIFY_WITH_TIMEOUT(login.isQrPolling(), 10000);
        // Time for a beat to go out: none does (a check that nothing happens).
        QTest::qWait(300);
        QVERIFY(requests(QStringLiteral("/user/heartbeat")).isEmpty());
        // The same login controller serves both sessions, so the address typed for the first one
        // is still offered.
        QCOMPARE(find<QLineEdit>("emailField")->text(), kEmail);

        // Second sign-in: by QR code, confirmed by the phone through the service.
        peer->token(QStringLiteral("phone-token"), kEmail);
        click(find<QWidget>("loginModeToggle"));
        // The phone needs the device code carried inside the content, so this waits until one can
        // be read from it and not merely until some content is there.
        QTRY_VERIFY_WITH_TIMEOUT(!deviceCodeOf(login.qrContent()).isEmpty(), 10000);
        QCOMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
        confirmOnPhone(login.qrContent(), QStringLiteral("phone-token"));
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>("DesktopToolsPage"), 10000);
        QVERIFY(secrets->entries().contains(QLatin1String(SecretStore::accessTokenEntry)));
        QVERIFY(registry.find<UserController>()->loggedIn());
        QVERIFY(!login.isQrPolling());
        // The new session speaks with its new token.
        peer->clearJournal();
        // The journal was emptied after the second sign-in, so a beat found here was sent by the
        // new session.
        QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("/user/heartbeat")).isEmpty(), 5000);
        const QString header =
            talv::test::journalHeader(requests(QStringLiteral("/user/heartbeat")).constFirst(),
                                      QStringLiteral("Authorization"));
        QVERIFY(header.startsWith(QStringLiteral("Bearer ")));
        // The prefix alone would pass the check above, so this makes sure that a token really
        // follows it.
        QVERIFY(header != QStringLiteral("Bearer "));
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this .cpp and not in a
// header.
TALV_QTEST_MAIN(LoginScreensTest)
#include "login_screens_qtest.moc"
