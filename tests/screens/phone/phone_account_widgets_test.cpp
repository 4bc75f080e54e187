// The phone's account screens on the real controllers, with the service peer behind the process's
// API client: sign-in, registration with the e-mail code, the tools tab and its logout, and the
// document pages. Taps are mouse clicks on the controls, as a finger's would be.

#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"
#include "screens/phone/phone_document_page.h"
#include "screens/phone/phone_login_form.h"
#include "screens/phone/phone_login_page.h"
#include "screens/phone/phone_register_form.h"
#include "screens/phone/phone_register_page.h"
#include "screens/phone/phone_switch.h"
#include "screens/phone/phone_tools_tab.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/login_controller.h"
#include "service_api/overlay_requests.h"
#include "service_api/user_controller.h"
#include "service_api/user_profile_api.h"
#include "support/screen_test_stack.h"
#include "support/service_peer.h"
#include "support/test_services.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/app_image.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/field_box.h"
#include "ui_kit/image_view.h"
#include "ui_kit/markdown_view.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/verify_code_button.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {
// Named too, so that this file shares a unity batch with the other phone tests.
namespace phone_account {

// SetUp puts this account on the peer, and the sign-in cases and signIn() type or set the same
// values, so a change here keeps both sides in step.
const QString kEmail = QStringLiteral("phone@example.org");
const QString kPassword = QStringLiteral("pw-Pocket-3");
// requests() puts this in front of its argument, so tests write "/auth/login" and the journal is
// searched for "/api/v1/auth/login".
const QString kApi = QStringLiteral("/api/v1");
const QColor kRed(0xFF, 0x1F, 0x1F);

// A tap: press and release in the middle of the widget.
void fingerTap(QWidget *widget)
{
    // A failed assertion here returns only from fingerTap: the calling test is marked as failed
    // but runs on. It also stops a null from find() before it is dereferenced.
    ASSERT_TRUE(widget);
    // QTest hands the event straight to the widget, whether or not a user could reach it, so a tap
    // on a hidden control has to be caught here.
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The fixture keeps one page at a time in a real window. The peer is started once for the suite,
// while screens, account, window and page belong to a single test. Tests drive the page with
// fingerTap() and type(), then compare three things: the toasts, the signals of ScreenEvents, and
// what the peer has recorded. No test here opens a wanted page by itself; only the logout test
// answers a signal with show().
class PhoneAccountTest : public testing::Test, protected ScreenTestStack
{
protected:
    static void SetUpTestSuite() { startPeer(); }
    static void TearDownTestSuite() { stopPeer(); }

    void SetUp() override
    {
        // A fatal failure inside setUpScreens would only leave that function; the macro makes
        // SetUp stop as well. The window below is half of this size on both axes: 750 / 2 = 375
        // and 1082 / 2 = 541.
        ASSERT_NO_FATAL_FAILURE(setUpScreens(QSizeF(750, 1082)));
        // The user name is what the tools tab must show after signIn(), next to the e-mail.
        peer->account({{"email", kEmail}, {"passwd", kPassword}, {"username", "pocket"}});
        recordToasts();
        recordErrorToasts();
        window.resize(375, 541);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the page gets the whole 375 x 541 window, so sizes on it follow from the
        // window alone.
        layout->setContentsMargins(0, 0, 0, 0);
        window.show();
        // Taps need visible widgets with their final geometry, so no test starts before the window
        // is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        // The window is a member and outlives TearDown, and the page with it as its child. It is
        // deleted here so that no page is left when the screen stack is taken down. If the page
        // has gone already, the pointer is null and the delete does nothing.
        delete page.data();
        tearDownScreens();
    }

    // Supplies the controller that reports a phone as the device. Tests of the login page call it
    // before they build the page, because the page's fields start with the values held by the
    // controller.
    LoginController &loginController()
    {
        return ControllerRegistry::instance().put<LoginController>([] {
            auto controller = std::make_unique<LoginController>(ApiClient::instance());
            controller->setDeviceTypeSource([] { return TalvDeviceType::phone; });
            return controller;
        });
    }

    // Replaces the current page and becomes the owner of the new one through the window's layout.
    // Pointers to the old page or its widgets are dangling afterwards.
    template <class Page> Page *show(Page *shown)
    {
        // The old page goes first: login pages share object names such as "emailField", and find()
        // searches the whole window, so two pages at once would make a lookup ambiguous.
        delete page.data();
        page = shown;
        window.layout()->addWidget(shown);
        shown->show();
        // Lets the layout and other posted events run, so that a tap right after show() hits the
        // middle of a widget that already has its place.
        QCoreApplication::processEvents();
        return shown;
    }

    template <class T = QWidget> T *find(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        // EXPECT, since ASSERT needs a function that returns void. A missing widget is reported by
        // name and null is returned, which fingerTap() turns into a failure of its own.
        EXPECT_TRUE(found) << name;
        return found;
    }

    // The tap comes before the keys because it is what marks a login box as the tapped one. Keys
    // are added to the text already in the field, so a test that wants to retype must clear it
    // first.
    void type(const char *field, const QString &text)
    {
        QLineEdit *edit = find<QLineEdit>(field);
        fingerTap(edit);
        QTest::keyClicks(edit, text);
    }

    // Counts what the peer has recorded for the path, not what the client meant to send. A test
    // that goes through several rounds clears the journal in between.
    qsizetype requests(const QString &path) { return peer->journalFor(kApi + path).size(); }

    // Signs in through the service, as the login page would, and fetches the user.
    void signIn()
    {
        ControllerRegistry::instance().put<UserController>(); // as start-up does
        LoginController &login = loginController();
        login.setEmail(kEmail);
        login.setPassword(kPassword);
        // The spy has to exist before login() is called, or an early signal would be lost.
        QSignalSpy home(&login, &LoginController::homeRequested);
        login.login();
        ASSERT_TRUE(QTest::qWaitFor([&] { return home.count() == 1; }, 10000));
        bool fetched = false;
        // The API object is local, so the wait below also keeps it alive until the answer has
        // come.
        UserProfileApi profile(ApiClient::instance());
        profile.fetchUserInfo([&](const auto &) { fetched = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return fetched; }, 10000));
        // Toasts from signing in are dropped, so a later check sees only those the test itself
        // caused.
        toasts.clear();
    }

    QWidget window;
    // A QPointer, because the page can also be deleted from elsewhere, by its window for one; it
    // then turns null instead of dangling.
    QPointer<QWidget> page;
};

// --- Sign-in ---------------------------------------------------------------------------------

TEST_F(PhoneAccountTest, SignsInWithEmailAndPassword)
{
    // Each row gives the typed values and the expected outcome. The two rows with an empty field
    // are stopped before the service: a toast, but no request and no marked boxes. The wrong
    // password does reach the service, so it has a request, a toast and both boxes marked.
    const struct
    {
        const char *what;
        QString email;
        QString password;
        QStringList toasts; // empty: signed in
        bool sent;
        bool fieldErrors;
    } cases[] = {
        {"wrong password",
         kEmail,
         QStringLiteral("wrong"),
         {QStringLiteral("登录失败: 请检查您的用户名和密码 [AU01]")},
         true,
         true},
        {"no e-mail", QString(), kPassword, {QStringLiteral("请输入邮箱")}, false, false},
        {"no password", kEmail, QString(), {QStringLiteral("请输入密码")}, false, false},
        // Last: a sign-in keeps the e-mail and password for the next login page.
        {"right password", kEmail, kPassword, {}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every round gets a new controller; otherwise the values typed in the round before would
        // still be there, and the "no e-mail" row would have one.
        ControllerRegistry::instance().clearForTesting();
        LoginController &login = loginController();
        QSignalSpy home(&login, &LoginController::homeRequested);
        auto *form = show(new PhoneLoginPage)->form();
        // Journal and toasts are cleared once the page is up, so the counts below belong to this
        // round's input alone.
        peer->clearJournal();
        toasts.clear();
        if (!c.email.isEmpty())
            type("emailField", c.email);
        if (!c.password.isEmpty())
            type("passwordField", c.password);
        // Typing reaches the controller at once, before the login button is tapped. A field that
        // was not typed in must leave its value empty.
        EXPECT_EQ(login.email(), c.email);
        EXPECT_EQ(login.password(), c.password);
        // The keyboard's enter key is no login.
        QTest::keyClick(find<QLineEdit>("passwordField"), Qt::Key_Return);
        // Nothing signals that a request was not sent, so the test gives one 50 ms to show up
        // before it counts zero.
        QTest::qWait(50);
        EXPECT_EQ(requests(QStringLiteral("/auth/login")), 0);

        fingerTap(find("loginButton"));
        if (c.toasts.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return home.count() == 1; }, 10000));
            // The stored action is "1" after a sign-in; the logout test expects "0" in the same
            // place.
            EXPECT_EQ(AccountStore::loginAction(), std::optional<QString>(QStringLiteral("1")));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return toasts == c.toasts; }, 10000))
                << toasts.join(u'|').toStdString();
            EXPECT_EQ(home.count(), 0);
        }
        // By now the outcome has been seen, so one request means that the single tap sent exactly
        // one, and zero that local validation held it back.
        EXPECT_EQ(requests(QStringLiteral("/auth/login")), c.sent ? 1 : 0);
        // Only a rejection by the service marks the boxes, both of them, whichever was wrong.
        EXPECT_EQ(form->showFieldErrors(), c.fieldErrors);
        EXPECT_EQ(find("emailError")->isVisible(), c.fieldErrors);
        EXPECT_EQ(find("passwordError")->isVisible(), c.fieldErrors);
        // The password is typed second, so its box is the last one tapped unless that field stays
        // empty. In the "no password" row only the e-mail is typed, and its box keeps the mark:
        // the Return key sent to the password field is not a tap.
        const char *tappedLast = c.password.isEmpty() ? "emailBox" : "passwordBox";
        const char *other = c.password.isEmpty() ? "passwordBox" : "emailBox";
        // Red wins over the black of the tapped box. With "wrong password" both boxes are red;
        // with "no password" the e-mail box is black and the password box has no border at all,
        // which is nullopt.
        EXPECT_EQ(find<FieldBox>(tappedLast)->border(), c.fieldErrors ? kRed : QColor(Qt::black));
        EXPECT_EQ(find<FieldBox>(other)->border(),
                  c.fieldErrors ? std::optional<QColor>(kRed) : std::nullopt);
    }
}

TEST_F(PhoneAccountTest, TheTappedBoxShowsItsClearIconAndBorderAndClearing)
{
    // The values are set before the page exists, since the form takes them over only when it is
    // built.
    LoginController &login = loginController();
    login.setEmail(kEmail);
    login.setPassword(QStringLiteral("typed"));
    auto *form = show(new PhoneLoginPage)->form();
    // The fields start with the controller's values.
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), kEmail);
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), QStringLiteral("typed"));
    // Prefilled fields do not count as tapped: there is no clear icon and no border, although both
    // hold text.
    EXPECT_EQ(form->focusedField(), PhoneLoginForm::none);
    EXPECT_FALSE(find("emailClear")->isVisible());
    EXPECT_FALSE(find("passwordClear")->isVisible());
    EXPECT_EQ(find<FieldBox>("emailBox")->border(), std::nullopt);
    EXPECT_EQ(find<FieldBox>("passwordBox")->border(), std::nullopt);

    fingerTap(find("passwordField"));
    EXPECT_EQ(form->focusedField(), PhoneLoginForm::password);
    EXPECT_FALSE(find("emailClear")->isVisible());
    EXPECT_TRUE(find("passwordClear")->isVisible());
    EXPECT_EQ(find<FieldBox>("emailBox")->border(), std::nullopt);
    EXPECT_EQ(find<FieldBox>("passwordBox")->border(), QColor(Qt::black));
    // The focus leaving by the keyboard leaves the tapped box marked.
    find<QLineEdit>("emailField")->setFocus();
    // The mark follows taps, not Qt's keyboard focus, so the icon stays although the e-mail field
    // has just been given the focus.
    EXPECT_TRUE(find("passwordClear")->isVisible());

    // Cleared, the empty value goes to validation.
    fingerTap(find("passwordClear"));
    // The icon empties the field and the controller's value together, and the e-mail is left
    // alone. The toast further down shows that login then works with the emptied password.
    EXPECT_TRUE(find<QLineEdit>("passwordField")->text().isEmpty());
    EXPECT_TRUE(login.password().isEmpty());
    EXPECT_EQ(login.email(), kEmail);
    fingerTap(find("loginButton"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("请输入密码")});

    // Values the controller gets later do not reach the fields.
    login.setEmail(QStringLiteral("later@example.org"));
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), kEmail);
    // Compares only whether the two are empty, so the label may word the version differently from
    // versionText().
    EXPECT_EQ(form->versionText().isEmpty(),
              form->findChild<StyledText *>(QStringLiteral("versionText"))->text().isEmpty());
}

TEST_F(PhoneAccountTest, TheRegisterLinkOpensTheRegisterPage)
{
    // Called only to have the phone's controller in place before the page is built; the returned
    // reference is not needed.
    loginController();
    show(new PhoneLoginPage);
    QSignalSpy opened(&ScreenEvents::instance(), &ScreenEvents::pageWanted);
    fingerTap(find("registerLink"));
    ASSERT_EQ(opened.count(), 1);
    auto *opened0 = opened.at(0).at(0).value<QWidget *>();
    EXPECT_TRUE(qobject_cast<PhoneRegisterPage *>(opened0));
    // The page arrives as a bare pointer in the signal and nothing here puts it in a window, so
    // the test has to delete it.
    delete opened0;
}

// --- Registration ----------------------------------------------------------------------------

TEST_F(PhoneAccountTest, RegistersWithTheEmailCodeWhileTheCountdownRuns)
{
    auto *registerPage = show(new PhoneRegisterPage);
    auto *button = registerPage->form()->codeButton();
    const QString email = QStringLiteral("new@example.org");

    // An e-mail that is no address: its message only.
    type("registerEmail", QStringLiteral("not-an-address"));
    fingerTap(button);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("请输入正确的邮箱")});
    // A refused address must not start the countdown, or the user would see a wait for a code that
    // was never asked for.
    EXPECT_FALSE(button->counting());
    EXPECT_EQ(requests(QStringLiteral("/auth/send_verify")), 0);

    find<QLineEdit>("registerEmail")->clear();
    type("registerEmail", email);
    toasts.clear();
    fingerTap(button);
    // Checked with no wait after the tap: the countdown starts at once and not with the service's
    // answer, which the next step waits for.
    EXPECT_TRUE(button->counting());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return toasts == QStringList{QStringLiteral("验证码已发送")}; }, 10000));
    // Waiting for a value below 60 proves that the countdown really ticks and is not just switched
    // on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->secondsLeft() < 60; }, 10000));
    // Read once and compared with the label straight away; no events run in between, so no tick
    // can change the label first.
    const int left = button->secondsLeft();
    EXPECT_EQ(button->label(), QStringLiteral("%1s后可重发").arg(left));

    // A tap while it counts asks again; the countdown goes on without starting over.
    fingerTap(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() == 2; }, 10000));
    EXPECT_EQ(requests(QStringLiteral("/auth/send_verify")), 2);
    // Without a restart the number can only stay or fall. With 59 left before the second tap, a
    // jump back to 60 would fail here.
    EXPECT_LE(button->secondsLeft(), left);
    EXPECT_TRUE(button->counting());

    // No mail is read: the code comes from the peer's own state, where verify_codes maps each
    // address to its code. It is read after the second request, so it is the code valid by then.
    const QString code = peer->read(QStringLiteral("state"))
                             .value(QStringLiteral("verify_codes"))
                             .toObject()
                             .value(email)
                             .toString();
    ASSERT_FALSE(code.isEmpty());
    type("registerCode", code);
    // The code is masked like a password, with one bullet (U+2022) per character; a six-character
    // code would show six.
    EXPECT_EQ(find<QLineEdit>("registerCode")->displayText(), QString(code.size(), QChar(0x2022)));
    type("registerPassword", QStringLiteral("abc123"));
    type("registerRepeat", QStringLiteral("abc123"));
    toasts.clear();
    QSignalSpy back(&ScreenEvents::instance(), &ScreenEvents::closeWanted);
    fingerTap(find("registerButton"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return toasts == QStringList{QStringLiteral("注册成功")}; }, 10000));
    // Not waited for: by the time the success toast is seen, the page must already have asked to
    // be closed, once and with itself as the argument.
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).value<QWidget *>(), page.data());
    EXPECT_EQ(requests(QStringLiteral("/auth/register")), 1);
}

TEST_F(PhoneAccountTest, RegisterPageLinksAndBackKeepTheTypedValues)
{
    show(new PhoneRegisterPage);
    type("registerEmail", kEmail);
    QSignalSpy opened(&ScreenEvents::instance(), &ScreenEvents::pageWanted);
    QSignalSpy back(&ScreenEvents::instance(), &ScreenEvents::closeWanted);
    fingerTap(find("termsLink"));
    fingerTap(find("privacyLink"));
    ASSERT_EQ(opened.count(), 2);
    // The signals come in the order of the taps, so index 0 is the terms page and index 1 the
    // privacy page. Both are deleted here as nothing else takes them.
    for (int i = 0; i < 2; ++i) {
        auto *document = opened.at(i).at(0).value<QWidget *>();
        EXPECT_EQ(document->objectName(),
                  i == 0 ? QStringLiteral("PhoneTermsPage") : QStringLiteral("PhonePrivacyPage"));
        delete document;
    }
    // Shown again (back from a document), the inputs hold the controller's values.
    page->hide();
    // Hiding and showing the same page gives it a new show event without building it again, which
    // is what must not lose the typed e-mail.
    page->show();
    EXPECT_EQ(find<QLineEdit>("registerEmail")->text(), kEmail);
    fingerTap(find("backIcon"));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).value<QWidget *>(), page.data());
}

// --- The tools tab ---------------------------------------------------------------------------

TEST_F(PhoneAccountTest, ToolsTabShowsWhoIsSignedIn)
{
    // The tab is built before anyone signs in and stays the same object throughout, so the later
    // checks also prove that it follows the account without being rebuilt.
    auto *tools = show(new PhoneToolsTab);
    // Signed out.
    EXPECT_EQ(tools->nameText(), QStringLiteral("TALVERO"));
    EXPECT_EQ(tools->secondText(), QStringLiteral("未登录"));
    EXPECT_TRUE(find("loginPill")->isVisible());
    EXPECT_FALSE(find("logoutButton")->isVisible());
    EXPECT_EQ(find<ImageView>("avatar")->image().name(),
              QStringLiteral("images/setting/unlogin_header.png"));
    QSignalSpy opened(&ScreenEvents::instance(), &ScreenEvents::pageWanted);
    QSignalSpy login(&ScreenEvents::instance(), &ScreenEvents::loginWanted);
    fingerTap(find("loginPill"));
    // Counts cannot be negative, so a sum of zero means that the tap raised neither signal.
    EXPECT_EQ(opened.count() + login.count(), 0);
    UserController *user = ControllerRegistry::instance().find<UserController>();
    ASSERT_TRUE(user);
    EXPECT_EQ(tools->versionText(), QStringLiteral("v") + user->appVersion());

    // Signed in, through the service.
    signIn();
    // signIn() returns only after the user's data has been fetched, so the new texts are expected
    // without another wait.
    EXPECT_EQ(tools->nameText(), QStringLiteral("pocket"));
    EXPECT_EQ(tools->secondText(), kEmail);
    EXPECT_FALSE(find("loginPill")->isVisible());
    EXPECT_TRUE(find("logoutButton")->isVisible());
    EXPECT_EQ(find<ImageView>("avatar")->image().name(),
              QStringLiteral("images/setting/login_header.png"));

    // A long e-mail is cut at its box of 400 design units; an empty user name stays empty.
    UserInfo info = *AccountState::instance().userInfo();
    // The edited user is put straight into the account state, with no request to the service. An
    // empty name must show as empty and not fall back to the signed-out title.
    info.username.clear();
    info.email = QStringLiteral("a-very-long-mailbox-name-that-goes-on-and-on@example.org");
    AccountState::instance().setUserInfo(info);
    EXPECT_EQ(tools->nameText(), QString());
    auto *second = find<StyledText>("secondLine");
    // The window is half the design's size, so 400 units come to about 200 pixels here.
    EXPECT_LE(second->width(), DesignScale::of(second).px(400));
    // Proves that the text really was cut: a short e-mail would pass the limit above without any
    // cutting.
    EXPECT_LT(second->width(), second->sizeHint().width());
}

TEST_F(PhoneAccountTest, ToolsRowsActAndTheSwitchKeepsTheFlag)
{
    auto *tools = show(new PhoneToolsTab);
    QSignalSpy opened(&ScreenEvents::instance(), &ScreenEvents::pageWanted);
    fingerTap(tools->row(PhoneToolsTab::terms));
    fingerTap(tools->row(PhoneToolsTab::privacy));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened.at(0).at(0).value<QWidget *>()->objectName(),
              QStringLiteral("PhoneTermsPage"));
    EXPECT_EQ(opened.at(1).at(0).value<QWidget *>()->objectName(),
              QStringLiteral("PhonePrivacyPage"));
    // as_const keeps the loop from detaching, and so copying, the spy's list. The pages are
    // deleted only after their names have been checked.
    for (const auto &args : std::as_const(opened))
        delete args.at(0).value<QWidget *>();

    fingerTap(tools->row(PhoneToolsTab::website));
    // The website does not go through pageWanted: its address is recorded in ui->opened, so
    // nothing has to be opened for the test.
    ASSERT_EQ(ui->opened.size(), 1);
    EXPECT_TRUE(ui->opened.first().startsWith(QStringLiteral("https://")));

    const bool flag = ControllerRegistry::instance().find<UserController>()->notificationsEnabled();
    EXPECT_EQ(tools->notificationSwitch()->isOn(), flag);
    // The tap must leave the switch as it was. A switch that flipped itself on each click would
    // differ from the stored flag here.
    fingerTap(tools->notificationSwitch());
    EXPECT_EQ(tools->notificationSwitch()->isOn(), flag);
}

// Logout: the login page comes first; by the time it takes its first event the account has
// ended (preference, token, user) and the node lists are empty, and nothing of the session shows
// on it.
TEST_F(PhoneAccountTest, LogoutLandsOnTheLoginPageWithNothingOfTheSession)
{
    signIn();
    auto &nodes = ControllerRegistry::instance().put<NodeController>([] {
        return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
    });
    Proxy node;
    node.name = QStringLiteral("香港 01");
    node.type = QStringLiteral("Shadowsocks");
    nodes.addToRegion(node, std::nullopt);
    // True only if tabs 1 to 4 are all empty; the first one with a node ends the search.
    const auto noNodes = [&] {
        for (int tab = 1; tab <= 4; ++tab) {
            if (!nodes.nodesOfTab(tab)->isEmpty())
                return false;
        }
        return true;
    };
    // The conditions before logout are asserted one by one: a node, a signed-in user and a stored
    // token. If one were missing already, finding it gone later would prove nothing.
    ASSERT_FALSE(noNodes());
    auto *user = ControllerRegistry::instance().find<UserController>();
    ASSERT_TRUE(user && user->loggedIn());
    auto &secrets = services->secrets();
    ASSERT_TRUE(secrets.entries().contains(QLatin1String(SecretStore::accessTokenEntry)));

    auto *tools = show(new PhoneToolsTab);
    // Filled in by the callbacks below at two moments. checked is set last, so waiting for it
    // guarantees that the other two have been written.
    struct Seen
    {
        bool atScreen = false; // the account had not ended yet when the screen was asked for
        bool firstTurn = false;
        bool checked = false;
    } seen;
    // All four parts must hold together: the stored action is "0", the client has no valid token,
    // the user is logged out and the node lists are empty. It uses user and nodes from above, so
    // both controllers must outlive the logout.
    const auto sessionOver = [&] {
        return AccountStore::loginAction() == std::optional<QString>(QStringLiteral("0")) &&
               ApiClient::instance().tokenInvalid() && !user->loggedIn() && noNodes();
    };
    // As the application's root does: a new login page in place of the main page.
    QObject::connect(&ScreenEvents::instance(), &ScreenEvents::loginWanted, &receiver, [&] {
        // Sampled before the new page is built, to catch the state at the very moment the screen
        // is asked for.
        seen.atScreen = sessionOver();
        // This deletes the tools tab, so tools and its rows must not be used once the signal has
        // been handled.
        show(new PhoneLoginPage);
        // A zero timer runs when control is back in the event loop, after the handler has
        // returned. That makes it the first turn in which the login page could show anything of
        // the session.
        QTimer::singleShot(0, &receiver, [&] {
            seen.firstTurn = sessionOver();
            seen.checked = true;
        });
    });
    fingerTap(tools->logoutButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.checked; }, 5000));
    // The two results pin the order: the session still stands when the screen is asked for, and is
    // over one turn later. Ending the account first would fail here, ending it too late would fail
    // on the next line.
    EXPECT_FALSE(seen.atScreen);
    EXPECT_TRUE(seen.firstTurn);
    // The stored token may be removed later than the first turn, so this is polled and not part of
    // sessionOver().
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !secrets.entries().contains(QLatin1String(SecretStore::accessTokenEntry)); },
        5000));
    // Logout empties the node lists but keeps their controller registered.
    EXPECT_TRUE(ControllerRegistry::instance().contains<NodeController>());

    // The new page: no error lines, no dialog, no toast; the saved e-mail stays for the next
    // sign-in.
    auto *login = qobject_cast<PhoneLoginPage *>(page.data());
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->form()->showFieldErrors());
    EXPECT_FALSE(find("emailError")->isVisible());
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), kEmail);
    // Gives a late toast 100 ms to appear, since there is no event to wait for when none is
    // expected.
    QTest::qWait(100);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    EXPECT_EQ(AccountStore::account(), std::optional<QString>(kEmail));
}

// --- Document pages --------------------------------------------------------------------------

TEST_F(PhoneAccountTest, DocumentPagesShowTheirTextOrItsError)
{
    QTemporaryDir assets;
    // The asset root is shared by the whole process, so the old one is kept and put back at the
    // end. Each change of root is followed by AssetTexts::forget().
    const QString savedRoot = AppImage::assetRoot();
    AppImage::setAssetRoot(assets.path() + QLatin1Char('/'));
    AssetTexts::forget();
    QDir(assets.path()).mkpath(QStringLiteral("docs"));
    QFile tos(assets.path() + QStringLiteral("/docs/tos.md"));
    ASSERT_TRUE(tos.open(QIODevice::WriteOnly));
    // One heading, one paragraph and one quote, for the three checks in the loop below. No privacy
    // file is written, which is what makes the second page fail.
    tos.write("# Terms\n\nFirst paragraph.\n\n> Quoted.\n");
    tos.close();

    auto *terms = new PhoneDocumentPage(PhoneDocumentPage::Document::terms);
    EXPECT_EQ(terms->title(), QStringLiteral("服务条款"));
    // No events have run since the constructor, so the panel must still be loading; the text comes
    // only while the wait below runs the event loop.
    EXPECT_EQ(terms->panel()->state(), AgreementPanel::State::loading);
    show(terms);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return terms->panel()->state() == AgreementPanel::State::shown; }, 5000));
    // Text sizes are logical pixels at any window size (here half the design's), quotes flush.
    QTextDocument *doc = terms->panel()->document()->document();
    // The checks in the loop run only for blocks that are found. These flags make a missing
    // paragraph or quote a failure instead of a silent pass.
    bool sawParagraph = false;
    bool sawQuote = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // The first fragment's format stands for the block, which is enough as each block of this
        // text has a single style.
        const QTextCharFormat format = block.begin().fragment().charFormat();
        if (block.blockFormat().headingLevel() == 1) {
            EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), 13);
        }
        if (block.text() == QStringLiteral("First paragraph.")) {
            sawParagraph = true;
            EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), 11);
        }
        if (block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0) {
            sawQuote = true;
            // Qt's Markdown import indents quoted blocks, so a margin of 0 shows that the view has
            // taken the indent away.
            EXPECT_EQ(block.blockFormat().leftMargin(), 0);
        }
    }
    EXPECT_TRUE(sawParagraph);
    EXPECT_TRUE(sawQuote);

    // The privacy policy is missing: its error shows and back still works.
    auto *privacy = show(new PhoneDocumentPage(PhoneDocumentPage::Document::privacy));
    EXPECT_EQ(privacy->title(), QStringLiteral("隐私政策"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return privacy->panel()->state() == AgreementPanel::State::failed; }, 5000));
    // Showing the page has already deleted the terms page, so this is the error of the privacy
    // page's own panel.
    EXPECT_FALSE(privacy->panel()->errorText().isEmpty());
    QSignalSpy back(&ScreenEvents::instance(), &ScreenEvents::closeWanted);
    fingerTap(find("backIcon"));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).value<QWidget *>(), page.data());
    // Undone before the temporary directory is removed at the end of the test, so that the root no
    // longer points into it.
    AppImage::setAssetRoot(savedRoot);
    AssetTexts::forget();
}

} // namespace phone_account
} // namespace
