// The television's signed-out screens driven with the remote's keys: the login page against the
// service peer (a code confirmed by the phone, an expired code refreshed, a failed request for a
// code, the user-name and password form) and a document page.

#include "base/timings.h"
#include "control/controller_registry.h"
#include "screens/tv/tv_document_page.h"
#include "screens/tv/tv_login_page.h"
#include "screens/tv/tv_pill.h"
#include "screens/tv/tv_qr_expired_overlay.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "support/login_screen_stack.h"
#include "support/qr_box_picture.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/app_image.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace talv;
using talv::test::qrCodeShows;
using talv::test::ServicePeer;

namespace {

// The account init() hands to setUpServices() for each test, so the sign-in rows and the phone
// token refer to a user the service peer is given.
const QString kEmail = QStringLiteral("tv@example.org");
const QString kPassword = QStringLiteral("pw-Remote-7");

// A key of the remote, pressed and released, sent to whatever has the focus.
void press(Qt::Key key)
{
    // A failed QVERIFY2 returns from this helper only, so the calling test goes on. Callers that
    // depend on the key check its effect themselves.
    QWidget *focused = QApplication::focusWidget();
    QVERIFY2(focused, "nothing has the focus");
    QTest::keyClick(focused, key);
}

} // namespace

// Runs the signed-out screens against one service peer that lives for the whole suite, while
// services and window are set up anew for each test. Tests of the login page configure the peer
// first, then call loginController(), then showPage(), because opening the page leads straight to
// the request for a QR code. Results are read both from the controller and from the widgets, since
// one can change before the other.
class TvLoginScreensTest final : public QObject, private test::LoginScreenStack
{
    Q_OBJECT

private:
    // Not owned here: adding the page to the window's layout makes the window its parent. Null
    // outside the tests that call showPage().
    TvLoginPage *page = nullptr;

    // Registers the controller with the television as its device type. Tests call this before
    // showPage(), so the registry already holds it when the page is built.
    LoginController &loginController()
    {
        return ControllerRegistry::instance().put<LoginController>([] {
            auto controller = std::make_unique<LoginController>(ApiClient::instance());
            controller->setDeviceTypeSource([] { return TalvDeviceType::tv; });
            return controller;
        });
    }

    void showPage()
    {
        page = new TvLoginPage;
        window->layout()->addWidget(page);
        page->show();
        // Lets the events queued by showing the page run before a test looks up its widgets.
        QCoreApplication::processEvents();
    }

    // Moves the focus with arrow keys until `target` holds it (at most a few presses).
    void focusWithArrows(QWidget *target, Qt::Key key)
    {
        // The focus is checked before each press, so a target that already has it gets no key, and
        // the walk stops as soon as it arrives. After four presses without success the check below
        // fails the test.
        for (int i = 0; i < 4 && !target->hasFocus(); ++i)
            press(key);
        QVERIFY2(target->hasFocus(), qPrintable(target->objectName() + " did not take the focus"));
    }

private slots:
    void initTestCase() { startPeer(); }

    void cleanupTestCase() { stopPeer(); }

    void init()
    {
        setUpServices(kEmail, kPassword);
        // A failed check inside setUpServices() returns only from that function. Without this test
        // the window would be opened on services that are not ready.
        if (QTest::currentTestFailed())
            return;
        openWindow(QSize(1280, 720));
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init(): the window and its page go while the
        // services they use still exist.
        closeWindow();
        page = nullptr;
        dropServices();
    }

    // --- The QR panel -------------------------------------------------------------------------

    void aCodeConfirmedByThePhoneLeadsHomeAfterTheSuccessMark()
    {
        // Set before the page opens, because the first code is requested then. A lifetime of 90 s
        // makes the minutes line show 1, as the part of a minute is dropped.
        peer->control(QStringLiteral("qr_expire"), {{"expire_time", 90}});
        peer->token(QStringLiteral("phone-token"), kEmail);
        LoginController &login = loginController();
        showPage();
        auto *minutes = find<StyledText>("qrMinutesLine");
        QTRY_VERIFY_WITH_TIMEOUT(!login.qrContent().isEmpty(), 10000);
        QCOMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
        QVERIFY(find<QrCodeView>("qrCode")->modules() > 0);
        QCOMPARE(minutes->text(), QStringLiteral("二维码1分钟内有效")); // 90 s, whole minutes
        QVERIFY(!find<QWidget>("qrExpiredOverlay")->isVisible());
        QVERIFY(!find<QWidget>("qrSuccessOverlay")->isVisible());
        // text() and modules() tell only what the view was given. This looks at the box as drawn,
        // which also shows whether something covers the code.
        QVERIFY(qrCodeShows(find<QWidget>("qrBox")));
        // Connected before the phone confirms, so a signal sent too early would be counted and
        // fail the zero check below.
        QSignalSpy home(&ScreenEvents::instance(), &ScreenEvents::homeWanted);

        // The phone confirms through the service, as the phone client does.
        const QJsonObject verified =
            confirmOnPhone(login.qrContent(), QStringLiteral("phone-token"));
        QCOMPARE(verified.value(QStringLiteral("ret")).toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>("qrSuccessOverlay")->isVisible(), 10000);
        QVERIFY(page->qrConfirmed());
        // The success veil covers the confirmed code: the square shows no code under it.
        QVERIFY(!qrCodeShows(find<QWidget>("qrBox")));
        // Started once the success mark has been seen, with no signal yet counted. The request for
        // home must then come later, at least 300 ms on this clock, so that the mark can be
        // noticed.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(home.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(home.count(), 1, 5000);
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(!login.isQrPolling());
    }

    void anExpiredCodeIsRefreshedWithTheRemote()
    {
        // The short tick and the lifetime of 3 make the code run out well within the 5 s wait
        // below. Both are set before the page opens and its countdown begins.
        timings().qrCountdownTick = std::chrono::milliseconds(100);
        peer->control(QStringLiteral("qr_expire"), {{"expire_time", 3}});
        LoginController &login = loginController();
        showPage();
        QTRY_VERIFY_WITH_TIMEOUT(!login.qrContent().isEmpty(), 10000);
        // Kept to tell the refreshed code from the expired one.
        const QString first = login.qrContent();
        auto *overlay = find<TvQrExpiredOverlay>("qrExpiredOverlay");
        QVERIFY(qrCodeShows(find<QWidget>("qrBox")));
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 5000);
        QVERIFY(page->qrExpired());
        QCOMPARE(overlay->message(), QStringLiteral("二维码已失效"));
        QVERIFY(!login.isQrPolling());
        // The expired code is not drawn under the veil.
        QVERIFY(!qrCodeShows(find<QWidget>("qrBox")));

        // From 登录 on the right, Left reaches 刷新重试 over the code; select asks for a new code.
        auto *refresh = find<FocusButton>("qrRefreshButton");
        find<FocusButton>("loginButton")->setFocus();
        focusWithArrows(refresh, Qt::Key_Left);
        // Drops the record of the request made when the page opened, so the count of 1 further
        // down stands for the refresh alone.
        peer->clearJournal();
        press(Qt::Key_Select);
        // The veil goes at once; the old code stays until the new one arrives.
        QVERIFY(!overlay->isVisible());
        QVERIFY(!page->qrExpired());
        // The key is delivered synchronously and no event loop has run since, so the service's
        // answer cannot have been handled yet and the view still holds the first code.
        QCOMPARE(find<QrCodeView>("qrCode")->text(), first);
        QVERIFY(qrCodeShows(find<QWidget>("qrBox")));
        QTRY_VERIFY_WITH_TIMEOUT(login.qrContent() != first, 10000);
        // Waits because the view may follow the controller a little later.
        QTRY_COMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
        QCOMPARE(requests(QStringLiteral("/qr_login/generate")).size(), 1);
        QVERIFY(login.isQrPolling());
    }

    void aFailedRequestForACodeOffersARetry()
    {
        // Only the first request fails with status 500. The retry further down gets a real answer
        // without the fault having to be removed.
        peer->fault({{"path", QString(kApi + QStringLiteral("/qr_login/generate"))},
                     {"status", 500},
                     {"times", 1}});
        LoginController &login = loginController();
        showPage();
        auto *overlay = find<TvQrExpiredOverlay>("qrExpiredOverlay");
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 10000);
        QCOMPARE(overlay->message(), QStringLiteral("二维码获取失败，请重试"));
        // Tells this case from an expiry, which uses the same overlay: here there was never a code
        // to draw.
        QVERIFY(login.qrContent().isEmpty());

        auto *refresh = find<FocusButton>("qrRefreshButton");
        find<FocusButton>("emailButton")->setFocus();
        focusWithArrows(refresh, Qt::Key_Left);
        press(Qt::Key_Select);
        QVERIFY(!overlay->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!login.qrContent().isEmpty(), 10000);
        QCOMPARE(find<QrCodeView>("qrCode")->text(), login.qrContent());
        // Checked again after the answer, since the overlay hidden by the key press must not come
        // back with the new code.
        QVERIFY(!overlay->isVisible());
        QVERIFY(qrCodeShows(find<QWidget>("qrBox")));
        QVERIFY(login.isQrPolling());
    }

    // --- The account form ---------------------------------------------------------------------

    void signInWithTheRemote_data()
    {
        // Each row is typed into the form as it stands; an empty value means that its field is
        // passed by without being opened.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast"); // empty: signed in
        QTest::newRow("right password") << kEmail << kPassword << QString();
        QTest::newRow("wrong password")
            << kEmail << QStringLiteral("wrong")
            << QStringLiteral("登录失败: 请检查您的用户名和密码 [AU01]");
        QTest::newRow("no user name") << QString() << QString() << QStringLiteral("请输入邮箱");
    }
    void signInWithTheRemote()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        LoginController &login = loginController();
        showPage();
        // Lets the code arrive first, so that the sign-in happens beside a running QR login and
        // the later check that polling has stopped has something to prove.
        QTRY_VERIFY_WITH_TIMEOUT(!login.qrContent().isEmpty(), 10000);
        QSignalSpy home(&login, &LoginController::homeRequested);
        auto *emailField = find<QLineEdit>("emailField");
        auto *passwordField = find<QLineEdit>("passwordField");
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::normal);

        // The page opens holding the focus itself, nothing on it focused: the first arrow enters
        // its controls. Select on a box hands its field over to typing; Down leaves the field for
        // the next control.
        page->setFocus();
        // Waited for, since the focus depends on the window being active.
        QTRY_VERIFY(page->hasFocus());
        focusWithArrows(find<FocusButton>("emailButton"), Qt::Key_Down);
        if (!email.isEmpty()) {
            press(Qt::Key_Select);
            QTRY_VERIFY(emailField->hasFocus());
            QTest::keyClicks(emailField, email);
        }
        // Down is sent to whatever has the focus: the text field if something was typed, or the
        // box around it if typing was skipped. Both must lead to the password box.
        focusWithArrows(find<FocusButton>("passwordButton"), Qt::Key_Down);
        if (!password.isEmpty()) {
            press(Qt::Key_Select);
            QTRY_VERIFY(passwordField->hasFocus());
            QTest::keyClicks(passwordField, password);
        }
        // The controller follows the fields as they are typed in, before the login button is
        // pressed.
        QCOMPARE(login.email(), email);
        QCOMPARE(login.password(), password);
        // The look depends on both fields being filled, not on their being right: the "wrong
        // password" row gives active, while the row with both empty stays normal.
        QCOMPARE(page->loginButtonStatus(), email.isEmpty() || password.isEmpty()
                                                ? TvButtonStatus::normal
                                                : TvButtonStatus::active);
        focusWithArrows(find<FocusButton>("loginButton"), Qt::Key_Down);
        press(Qt::Key_Select);
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::selected);

        // A successful sign-in asks for home through the controller, shows no toast and ends the
        // QR polling.
        if (toast.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(home.count(), 1, 10000);
            QVERIFY(toasts.isEmpty());
            QVERIFY(!login.isQrPolling());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!toasts.isEmpty(), 10000);
        // Compares the whole list, so a second toast would fail too.
        QCOMPARE(toasts, QStringList{toast});
        // A wrong password takes one request to find out, whereas an empty user name is refused
        // before anything is sent.
        QCOMPARE(requests(QStringLiteral("/auth/login")).size(), email.isEmpty() ? 0 : 1);
        // A refusal leaves the form as it was, the look of 登录 included.
        QCOMPARE(home.count(), 0);
        QCOMPARE(emailField->text(), email);
        QCOMPARE(passwordField->text(), password);
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::selected);
        QVERIFY(!layer->loadingText());
    }

    void savedValuesFillTheFormAndEditsSetTheLook()
    {
        LoginController &login = loginController();
        // Stored in the controller before the page exists, so the page fills its fields from
        // there. Filling them this way does not count as an edit.
        login.setEmail(kEmail);
        login.setPassword(kPassword);
        showPage();
        auto *emailField = find<QLineEdit>("emailField");
        auto *passwordField = find<QLineEdit>("passwordField");
        QCOMPARE(emailField->text(), kEmail);
        QCOMPARE(passwordField->text(), kPassword);
        QCOMPARE(passwordField->echoMode(), QLineEdit::Password);
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::normal); // until an edit

        passwordField->setFocus();
        // Removes one character, so the password is still not empty and the first edit turns the
        // look active.
        QTest::keyClick(passwordField, Qt::Key_Backspace);
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::active);
        // Selects the whole text so that the next Backspace empties the field in one edit.
        QTest::keyClick(passwordField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(passwordField, Qt::Key_Backspace);
        QCOMPARE(login.password(), QString());
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::normal);
        QTest::keyClicks(passwordField, QStringLiteral("x"));
        QCOMPARE(page->loginButtonStatus(), TvButtonStatus::active);
        // Ties the page's status to what the pill draws: the active look has an opacity of 0.8.
        QCOMPARE(find<TvPill>("loginPill")->look().opacity, 0.8);
    }

    // --- Document pages -----------------------------------------------------------------------

    void aDocumentScrollsWithTheArrowsAndBackLeavesIt()
    {
        // The page reads its text from the assets folder, so the document is written there before
        // the page is created.
        QDir(assets->path()).mkpath(QStringLiteral("docs"));
        QFile file(assets->path() + QStringLiteral("/docs/privacy.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("# 隐私协议\n\n");
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("第%1段：我们如何收集和使用信息。\n\n").arg(i);
        file.write(text.toUtf8());
        // Flushes the text to disk, so the page finds the whole document.
        file.close();

        // A QPointer turns null when the page is deleted, which is how the end of the test sees it
        // go. It hides the member of the same name, which stays null here.
        QPointer<TvDocumentPage> page =
            new TvDocumentPage(TvDocumentPage::Document::privacy, window);
        page->setGeometry(window->rect());
        page->show();
        QCOMPARE(page->objectName(), QStringLiteral("TvPrivacyPage"));
        QTRY_VERIFY(page->hasFocus());
        QTRY_COMPARE_WITH_TIMEOUT(page->panel()->state(), AgreementPanel::State::shown, 5000);
        QScrollBar *bar = page->panel()->document()->verticalScrollBar();
        // The range is known only after the text is laid out. More than three steps of room keeps
        // the two Downs below clear of the end.
        QTRY_VERIFY(bar->maximum() > 3 * TvDocumentPage::scrollStep);
        QCOMPARE(bar->value(), 0);

        // A key press the page takes, or passes on.
        const auto handled = [&](Qt::Key key, bool repeat = false) {
            // Built by hand because keyClick() neither reports whether the key was taken nor marks
            // it as a repeat. An ignored key travels on to the parent window, so a false result
            // means that nobody took it.
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(page, &event);
            return event.isAccepted();
        };
        // Up at the top stays there; each Down goes one step further; a repeat, Left, Right and
        // select are passed on.
        QVERIFY(handled(Qt::Key_Up));
        QTRY_COMPARE(bar->value(), 0);
        // There is no wait between the two presses, and still both must count in full: the bar has
        // to settle at two whole steps.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QTRY_COMPARE(bar->value(), 2 * TvDocumentPage::scrollStep);
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Select})
            QVERIFY2(!handled(key), qPrintable(QString::number(key, 16)));
        QVERIFY(!handled(Qt::Key_Down, true));
        QCOMPARE(bar->value(), 2 * TvDocumentPage::scrollStep);
        press(Qt::Key_Up);
        QTRY_COMPARE(bar->value(), TvDocumentPage::scrollStep);
        // Down at the end stays at the end.
        bar->setValue(bar->maximum() - 10);
        press(Qt::Key_Down);
        QTRY_COMPARE(bar->value(), bar->maximum());

        QSignalSpy back(page.data(), &TvDocumentPage::backRequested);
        // The signal comes during the key press and is counted at once. The page itself is deleted
        // later, from the event loop, hence the wait.
        press(Qt::Key_Escape);
        QCOMPARE(back.count(), 1);
        QTRY_VERIFY(!page);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here for the test slots to be found.
TALV_QTEST_MAIN(TvLoginScreensTest)
#include "tv_login_screens_qtest.moc"
