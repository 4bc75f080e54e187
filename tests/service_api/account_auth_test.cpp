#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_endpoints.h"
#include "service_api/auth_service.h"
#include "service_api/error_toasts.h"
#include "service_api/heartbeat_api.h"
#include "service_api/login_controller.h"
#include "service_api/register_controller.h"
#include "service_api/support/account_fixture.h"
#include "service_api/user_controller.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace talv {
namespace {

using test::AccountTest;

const char *const kAccess = SecretStore::accessTokenEntry;
const char *const kRefresh = SecretStore::refreshTokenEntry;
const char *const kSaved = SecretStore::passwordEntry;

class AccountAuthTest : public AccountTest
{
protected:
    // Runs LoginController::login to its end.
    void login(LoginController &controller, int *rejected = nullptr)
    {
        bool done = false;
        controller.login(
            [rejected] {
                if (rejected)
                    ++*rejected;
            },
            [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }
    Result<bool> await(const std::function<void(Done<bool>)> &start)
    {
        std::optional<Result<bool>> result;
        start([&](const Result<bool> &r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(Result<bool>(false));
    }
    std::optional<QString> validToken()
    {
        AuthService auth(*client);
        bool done = false;
        std::optional<QString> token;
        auth.getValidToken([&](const std::optional<QString> &t) {
            token = t;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return token;
    }
    int sent(const char *path)
    {
        return int(peer->journalFor(QStringLiteral("/api/v1") + QLatin1String(path)).size());
    }
    // The Authorization header the peer saw on the latest profile request.
    QString lastProfileAuthorization()
    {
        const auto entries = peer->journalFor(QStringLiteral("/api/v1/user/profile"));
        return entries.isEmpty()
                   ? QString()
                   : test::journalHeader(entries.last(), QStringLiteral("Authorization"));
    }
    int profileStatus()
    {
        const auto result = test::waitForResult([&](ApiCallback cb) {
            client->get(ApiEndpoints::userProfile().path, {}, nullptr, cb);
        });
        return result && result->ok() ? result->value().statusCode : -1;
    }
};

TEST_F(AccountAuthTest, ALoginSignsInRecordsTheAccountAndStopsTheQrLogin)
{
    ASSERT_TRUE(configure()); // no stored token: the client refuses what needs one
    ASSERT_TRUE(client->tokenInvalid());
    LoginController controller(*client);
    QSignalSpy entered(&controller, &LoginController::homeRequested);
    bool qrShown = false;
    controller.startQrLogin([&] { qrShown = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return qrShown; }, 10000));
    ASSERT_TRUE(controller.isQrPolling());
    ASSERT_TRUE(controller.isQrCountingDown());

    controller.setEmail(kEmail);
    controller.setPassword(kPassword);
    login(controller);

    EXPECT_EQ(entered.count(), 1);
    EXPECT_FALSE(controller.isQrPolling());
    EXPECT_FALSE(controller.isQrCountingDown());
    const auto access = secret(kAccess);
    ASSERT_TRUE(access.has_value());
    EXPECT_TRUE(secret(kRefresh).has_value());
    EXPECT_EQ(secret(kSaved), kPassword);
    EXPECT_EQ(preference("login_action"), QStringLiteral("1"));
    EXPECT_EQ(preference("account"), kEmail);
    EXPECT_FALSE(client->tokenInvalid());
    EXPECT_EQ(profileStatus(), 200);
    EXPECT_EQ(lastProfileAuthorization(), QStringLiteral("Bearer ") + *access);
    EXPECT_EQ(loadingShown, 1);
    EXPECT_EQ(loadingDismissed, 1);
    EXPECT_TRUE(allToasts().isEmpty()) << allToasts().join(QLatin1Char('|')).toStdString();

    // The next login form starts with the saved values and makes no QR code while signed in.
    LoginController next(*client);
    QSignalSpy changed(&next, &LoginController::changed);
    next.onInit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 5000));
    EXPECT_EQ(next.email(), kEmail);
    EXPECT_EQ(next.password(), kPassword);
    // Time for a QR request to go out: none does (a check that nothing happens).
    QTest::qWait(50);
    EXPECT_EQ(sent("/qr_login/generate"), 1);

    // The tokens and the password live in the secret store only.
    const QString text = log.text();
    for (const QString &secretText : {*access, *secret(kRefresh), kPassword})
        EXPECT_FALSE(text.contains(secretText)) << secretText.toStdString();
    const QString preferencesFile =
        test::readFile(home.filePath(QStringLiteral("preferences.json")));
    EXPECT_FALSE(preferencesFile.contains(*access));
    EXPECT_FALSE(preferencesFile.contains(kPassword));
    EXPECT_TRUE(preferencesFile.contains(kEmail));
}

// A secret store that refuses the tokens: the sign-in holds for this run, and the user is told
// that the next start will ask again, instead of being signed out without a word.
TEST_F(AccountAuthTest, ASignInWhoseTokensCannotBeStoredIsToldAndLogged)
{
    ASSERT_TRUE(configure());
    LoginController controller(*client);
    QSignalSpy entered(&controller, &LoginController::homeRequested);
    secrets->setFailing(true);
    controller.setEmail(kEmail);
    controller.setPassword(kPassword);
    login(controller);
    secrets->setFailing(false);

    EXPECT_EQ(entered.count(), 1);
    EXPECT_FALSE(secret(kAccess).has_value());
    EXPECT_EQ(allToasts(),
              QStringList{QStringLiteral("登录信息未能保存，下次启动需要重新登录 [AU12]")});
    EXPECT_TRUE(log.text().contains(QStringLiteral("could not be stored")));
}

TEST_F(AccountAuthTest, LoginFailuresAreToldAndRecordNothing)
{
    struct Case
    {
        const char *name;
        QString email;
        QString password;
        QJsonObject fault;   // shapes the login answer; empty: the peer answers itself
        bool asRoute;        // the fault is a fixed route answer instead
        QStringList notices; // the account code's toasts
        int errorToasts;     // toasts of the API client's error report
        int rejected;        // runs of the rejection step
        int requests;        // login requests the peer saw
    };
    const QString noUsableAnswer = QStringLiteral("登录失败: [AU01]");
    const QList<Case> cases{
        {"empty e-mail", QString(), kPassword, {}, false, {QStringLiteral("请输入邮箱")}, 0, 0, 0},
        {"empty password", kEmail, QString(), {}, false, {QStringLiteral("请输入密码")}, 0, 0, 0},
        {"wrong password",
         kEmail,
         QStringLiteral("nope"),
         {},
         false,
         {QStringLiteral("登录失败: 请检查您的用户名和密码 [AU01]")},
         0,
         1,
         1},
        {"ret 1 without a token",
         kEmail,
         kPassword,
         {{"body", R"({"ret":1,"msg":"ok"})"}},
         false,
         {noUsableAnswer},
         0,
         0,
         1},
        {"ret 1 with an empty token",
         kEmail,
         kPassword,
         {{"body", R"({"ret":1,"access_token":"","refresh_token":"r"})"}},
         false,
         {noUsableAnswer},
         0,
         0,
         1},
        {"no ret",
         kEmail,
         kPassword,
         {{"body", R"({"msg":"maintenance"})"}},
         false,
         {noUsableAnswer},
         0,
         0,
         1},
        {"no body", kEmail, kPassword, {{"body", ""}}, true, {noUsableAnswer}, 0, 0, 1},
        {"a web page",
         kEmail,
         kPassword,
         {{"content_type", "text/html"}},
         false,
         {QStringLiteral("the login answer is not a JSON object [OT00]")},
         0,
         0,
         1},
        {"connection closed", kEmail, kPassword, {{"close", true}}, false, {}, 1, 0, 1},
    };
    ASSERT_TRUE(configure());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer->reset();
        peer->account({{"email", kEmail}, {"passwd", kPassword}});
        ASSERT_TRUE(secrets->entries().isEmpty());
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            fault.insert(QStringLiteral("path"), QStringLiteral("/api/v1/auth/login"));
            if (c.asRoute)
                peer->control(QStringLiteral("route"), fault);
            else {
                if (fault.contains(QStringLiteral("body")))
                    fault.insert(QStringLiteral("status"), 200);
                peer->fault(fault);
            }
        }
        errorToasts.clear();
        notices.clear();
        ErrorToasts::instance().reset();

        LoginController controller(*client);
        QSignalSpy entered(&controller, &LoginController::homeRequested);
        controller.setEmail(c.email);
        controller.setPassword(c.password);
        int rejected = 0;
        login(controller, &rejected);

        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(errorToasts.size(), c.errorToasts)
            << errorToasts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rejected, c.rejected);
        EXPECT_EQ(sent("/auth/login"), c.requests);
        EXPECT_EQ(entered.count(), 0);
        EXPECT_TRUE(secrets->entries().isEmpty());
        EXPECT_NE(preference("login_action"), QStringLiteral("1"));
    }
}

TEST_F(AccountAuthTest, RegistrationAndTheEmailCodeWorkWithoutAToken)
{
    ASSERT_TRUE(configure());
    ASSERT_TRUE(client->tokenInvalid());
    const QString fresh = QStringLiteral("new.user-1@mail.example.org");

    RegisterController form(*client);
    form.setEmail(fresh);
    ASSERT_TRUE(form.isEmailValid());
    AuthService auth(*client);
    const Result<bool> codeSent =
        await([&](auto done) { auth.sendVerifyCode(form.email(), done); });
    ASSERT_TRUE(codeSent.ok());
    EXPECT_TRUE(codeSent.value());
    const QString code = peer->read(QStringLiteral("state"))
                             .value(QStringLiteral("verify_codes"))
                             .toObject()
                             .value(fresh)
                             .toString();
    ASSERT_FALSE(code.isEmpty());

    // Different passwords: told, and nothing is sent.
    form.setPassword(QStringLiteral("first-pw"));
    form.setRepeatPassword(QStringLiteral("other-pw"));
    form.setEmailCode(code);
    Result<bool> registered = await([&](auto done) { form.registerAccount(done); });
    ASSERT_TRUE(registered.ok());
    EXPECT_FALSE(registered.value());
    EXPECT_FALSE(form.passwordsMatch());
    EXPECT_EQ(notices, QStringList{QStringLiteral("请确认密码输入是否正确")});
    EXPECT_EQ(sent("/auth/register"), 0);

    // A wrong code is refused by the service; the right one registers.
    form.setRepeatPassword(QStringLiteral("first-pw"));
    form.setEmailCode(QStringLiteral("000000") == code ? QStringLiteral("111111")
                                                       : QStringLiteral("000000"));
    registered = await([&](auto done) { form.registerAccount(done); });
    ASSERT_TRUE(registered.ok());
    EXPECT_FALSE(registered.value());
    form.setEmailCode(code);
    registered = await([&](auto done) { form.registerAccount(done); });
    ASSERT_TRUE(registered.ok());
    EXPECT_TRUE(registered.value());
    EXPECT_TRUE(form.passwordsMatch());
    EXPECT_EQ(sent("/auth/register"), 2);
    EXPECT_TRUE(errorToasts.isEmpty()); // no refusal by the token guard anywhere

    // The new account signs in.
    LoginController controller(*client);
    QSignalSpy entered(&controller, &LoginController::homeRequested);
    controller.setEmail(fresh);
    controller.setPassword(QStringLiteral("first-pw"));
    login(controller);
    EXPECT_EQ(entered.count(), 1);

    // Neither the code nor the passwords reach the log.
    EXPECT_FALSE(log.text().contains(code));
    EXPECT_FALSE(log.text().contains(QStringLiteral("first-pw")));

    // A failed request reaches the caller as an error; an answer that is no JSON text too.
    peer->fault({{"path", "/api/v1/auth/send_verify"}, {"close", true}, {"times", 1}});
    EXPECT_FALSE(await([&](auto done) { auth.sendVerifyCode(fresh, done); }).ok());
    peer->fault({{"path", "/api/v1/auth/send_verify"},
                 {"status", 502},
                 {"body", "<html>bad gateway</html>"},
                 {"content_type", "text/html"},
                 {"times", 1}});
    EXPECT_FALSE(await([&](auto done) { auth.sendVerifyCode(fresh, done); }).ok());
}

TEST_F(AccountAuthTest, EmailAddressesAreCheckedAsAWhole)
{
    const QList<std::pair<QString, bool>> cases{
        {QStringLiteral("first.last-x@mail.example.org"), true},
        {QStringLiteral("a_b@ex-ample.co"), true},
        {QStringLiteral("user@example.info"), true},
        {QStringLiteral("user@localhost"), false},     // no dot after the at sign
        {QStringLiteral("user@example.c"), false},     // last label of one letter
        {QStringLiteral("user@example.name"), true},   // four letters
        {QStringLiteral("user@example.comma"), false}, // five letters
        {QStringLiteral("us er@example.org"), false},
        {QStringLiteral("user@example.org\n"), false},
        {QStringLiteral("用户@example.org"), false},
        {QString(), false},
    };
    for (const auto &[email, valid] : cases)
        EXPECT_EQ(RegisterController::isValidEmail(email), valid) << email.toStdString();
}

TEST_F(AccountAuthTest, AStoredTokenIsCheckedAndRefreshedWhenExpired)
{
    const QString access = signIn();
    const QString refresh = *secret(kRefresh);
    peer->clearJournal();

    // A valid stored token is used as it is.
    EXPECT_EQ(validToken(), access);
    EXPECT_EQ(sent("/auth/refresh"), 0);

    // Expired: refreshed, stored, and the refresh token kept (the service did not rotate it).
    peer->token(access, kEmail, /*expired=*/true);
    ASSERT_TRUE(configure());
    EXPECT_EQ(sent("/auth/refresh"), 1);
    const auto renewed = secret(kAccess);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_NE(*renewed, access);
    EXPECT_EQ(secret(kRefresh), refresh);
    EXPECT_FALSE(client->tokenInvalid());
    EXPECT_EQ(profileStatus(), 200);
    EXPECT_EQ(lastProfileAuthorization(), QStringLiteral("Bearer ") + *renewed);

    // A service that rotates the refresh token: the new one is stored, the spent one is gone.
    peer->control(QStringLiteral("behaviour"), {{"rotate_refresh", true}});
    peer->token(*renewed, kEmail, true);
    ASSERT_TRUE(configure());
    const auto rotated = secret(kRefresh);
    ASSERT_TRUE(rotated.has_value());
    EXPECT_NE(*rotated, refresh);
    peer->token(*secret(kAccess), kEmail, true);
    ASSERT_TRUE(configure()); // the rotated refresh token works again
    EXPECT_FALSE(client->tokenInvalid());
    EXPECT_EQ(sent("/auth/refresh"), 3);
    EXPECT_TRUE(allToasts().isEmpty()) << allToasts().join(QLatin1Char('|')).toStdString();
    for (const QString &token : {access, refresh, *renewed, *rotated})
        EXPECT_FALSE(log.text().contains(token));
}

TEST_F(AccountAuthTest, ARefusedRefreshLeavesTheStoredTokensAndSignsOut)
{
    storeTokens(QStringLiteral("acc-expired"), QStringLiteral("ref-unknown"));
    peer->token(QStringLiteral("acc-expired"), kEmail, /*expired=*/true);
    ASSERT_TRUE(configure());

    EXPECT_TRUE(client->tokenInvalid());
    EXPECT_EQ(preference("login_action"), QStringLiteral("0"));
    EXPECT_EQ(sent("/auth/refresh"), 1); // its 401 is final: no second refresh
    EXPECT_EQ(secret(kAccess), QStringLiteral("acc-expired"));
    EXPECT_EQ(secret(kRefresh), QStringLiteral("ref-unknown"));
    EXPECT_EQ(errorToasts, QStringList{QStringLiteral("未授权，请重新登录 [AU03|RX02]")});

    // Without a stored refresh token nothing is sent.
    secrets->remove(QLatin1String(kRefresh), nullptr, [](const SecretResult &) {});
    notices.clear();
    EXPECT_FALSE(validToken().has_value());
    EXPECT_EQ(notices, QStringList{QStringLiteral("登录失败： [AU02]")});
    EXPECT_EQ(sent("/auth/refresh"), 1);
}

TEST_F(AccountAuthTest, TheRefreshAcceptsItsOwnStatuses)
{
    storeTokens(QStringLiteral("acc-expired"), QStringLiteral("ref-x"));
    peer->token(QStringLiteral("acc-expired"), kEmail, true);
    AuthService auth(*client);
    const auto refresh = [&] {
        std::optional<bool> result;
        auth.refreshToken([&](const Result<> &refreshed) { result = refreshed.ok(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(false);
    };
    ASSERT_TRUE(configure());

    peer->fault({{"path", "/api/v1/auth/refresh"},
                 {"status", 301},
                 {"body", R"({"access_token":"acc-moved"})"},
                 {"times", 1}});
    EXPECT_TRUE(refresh());
    EXPECT_EQ(secret(kAccess), QStringLiteral("acc-moved"));
    EXPECT_EQ(secret(kRefresh), QStringLiteral("ref-x"));

    notices.clear();
    peer->fault({{"path", "/api/v1/auth/refresh"}, {"status", 202}, {"body", "{}"}, {"times", 1}});
    EXPECT_FALSE(refresh());
    EXPECT_EQ(notices, QStringList{QStringLiteral("登录失败： [AU02]")});

    peer->fault({{"path", "/api/v1/auth/refresh"},
                 {"status", 200},
                 {"body", R"({"ret":1})"},
                 {"times", 1}});
    EXPECT_FALSE(refresh());
    EXPECT_EQ(secret(kAccess), QStringLiteral("acc-moved"));
}

TEST_F(AccountAuthTest, AStoredRefreshTokenBringsBackASessionTheGuardClosed)
{
    const QString access = signIn();
    peer->token(access, kEmail, /*expired=*/true);
    // The service is away while the client starts: the token cannot be checked or refreshed.
    peer->fault({{"path", "/api/v1/auth/refresh"}, {"status", 503}, {"times", 1}});
    ASSERT_TRUE(configure());
    ASSERT_TRUE(client->tokenInvalid());
    EXPECT_EQ(sent("/auth/refresh"), 1); // the service saw it: a POST is not sent again

    // Back again: a new configure (the mode switch) refreshes past the guard.
    errorToasts.clear();
    ErrorToasts::instance().reset();
    ASSERT_TRUE(configure());
    EXPECT_FALSE(client->tokenInvalid());
    EXPECT_EQ(sent("/auth/refresh"), 2);
    EXPECT_NE(secret(kAccess), access);
    EXPECT_EQ(profileStatus(), 200);
    EXPECT_TRUE(errorToasts.isEmpty()) << errorToasts.join(QLatin1Char('|')).toStdString();
}

TEST_F(AccountAuthTest, LogoutClearsTheSessionButKeepsTheSavedSignIn)
{
    ASSERT_TRUE(configure());
    UserController user;
    user.onInit();
    LoginController controller(*client);
    controller.setEmail(kEmail);
    controller.setPassword(kPassword);
    login(controller);
    user.setLoggedIn(true);
    ASSERT_TRUE(secret(kAccess).has_value());

    bool shown = false;
    AccountStore::setLoginAction(false); // a code is made only while signed out
    controller.startQrLogin([&] { shown = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
    AccountStore::setLoginAction(true);
    ASSERT_TRUE(controller.isQrPolling());
    timings().heartbeatInterval = std::chrono::milliseconds(100);
    HeartbeatApi heartbeat(*client);
    heartbeat.start([] { return QStringLiteral("node-1"); });
    ASSERT_TRUE(heartbeat.isRunning());

    AuthService auth(*client);
    std::optional<bool> removed;
    auth.logout([&](const Result<> &outcome) { removed = outcome.ok(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.has_value(); }, 5000));
    EXPECT_TRUE(*removed);

    EXPECT_FALSE(secret(kAccess).has_value());
    EXPECT_FALSE(secret(kRefresh).has_value());
    EXPECT_TRUE(secret(kSaved).has_value()); // the saved sign-in stays, in the credential store
    EXPECT_EQ(preference("account"), kEmail);
    EXPECT_EQ(preference("login_action"), QStringLiteral("0"));
    EXPECT_FALSE(client->httpClient().options().headers.contains("Authorization"));
    EXPECT_TRUE(client->tokenInvalid());
    EXPECT_FALSE(heartbeat.isRunning());
    EXPECT_FALSE(controller.isQrPolling());
    EXPECT_FALSE(controller.isQrCountingDown());
    EXPECT_FALSE(user.loggedIn());
    EXPECT_TRUE(user.email().isEmpty());
    EXPECT_FALSE(AccountState::instance().userInfo().has_value());

    // Nothing that needs the account goes out any more: no heartbeat, no status poll, and the
    // guard refuses the profile.
    peer->clearJournal();
    // Several intervals pass: nothing goes out (a check that nothing happens).
    QTest::qWait(400);
    EXPECT_TRUE(peer->journal().isEmpty());
    EXPECT_EQ(profileStatus(), -1);
    EXPECT_TRUE(peer->journal().isEmpty());

    // The saved e-mail and password fill the form again.
    LoginController again(*client);
    bool loaded = false;
    again.loadSavedCredentials([&] { loaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
    EXPECT_EQ(again.email(), kEmail);
    EXPECT_EQ(again.password(), kPassword);
}

} // namespace
} // namespace talv
