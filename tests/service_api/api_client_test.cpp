#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/error_toasts.h"
#include "service_api/support/api_test_support.h"
#include "support/service_peer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace talv {
namespace {

using test::ServicePeer;

const QString kEmail = QStringLiteral("user@example.org");
const QString kPassword = QStringLiteral("pw-Secret-9");

class ApiClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { peer = new ServicePeer; }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(peer->isRunning());
        peer->reset();
        peer->account({{"email", kEmail}, {"passwd", kPassword}});
        peer->token(QStringLiteral("acc-good"), kEmail);
        ErrorToasts::instance().reset();
        toastConnection = QObject::connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested,
                                           [this](const QString &text) { toasts.append(text); });
        client = std::make_unique<ApiClient>(peer->apiBaseUrl(), HttpClient::plainTransports());
        client->setTokenSource([this](auto done) {
            ++tokenAsks;
            done(storedToken);
        });
        client->setPreferenceWriter(
            [this](const QString &key, const QString &value) { preferences[key] = value; });
    }
    void TearDown() override { QObject::disconnect(toastConnection); }

    bool configure(const QString &baseUrl)
    {
        bool done = false;
        if (!client->configure(baseUrl, [&] { done = true; }))
            return false;
        return QTest::qWaitFor([&] { return done; }, 5000);
    }
    bool signedIn()
    {
        storedToken = QStringLiteral("acc-good");
        return configure(peer->apiBaseUrl());
    }
    ApiResult get(const QString &path, const ApiCallOptions &options = {})
    {
        auto result =
            test::waitForResult([&](ApiCallback cb) { client->get(path, options, nullptr, cb); });
        EXPECT_TRUE(result.has_value());
        return result.value_or(ApiFailure{});
    }
    ApiResult post(const QString &path, const JsonValue &data, const ApiCallOptions &options = {})
    {
        auto result = test::waitForResult(
            [&](ApiCallback cb) { client->post(path, data, options, nullptr, cb); });
        EXPECT_TRUE(result.has_value());
        return result.value_or(ApiFailure{});
    }
    static ApiCallOptions strict()
    {
        ApiCallOptions options;
        options.validateStatus = [](int status) { return status >= 200 && status < 300; };
        return options;
    }
    QString blackHoleBase() const
    {
        return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(peer->blackHolePort());
    }

    static inline ServicePeer *peer = nullptr;
    test::ScaledTimings scaled{0.1}; // 300 ms time-outs, re-sends after 100 and 200 ms
    test::LogCapture log;
    std::unique_ptr<ApiClient> client;
    std::optional<QString> storedToken;
    int tokenAsks = 0;
    QHash<QString, QString> preferences;
    QStringList toasts;
    QMetaObject::Connection toastConnection;
};

TEST_F(ApiClientTest, ConfigureCarriesTheUsableTokenOrMarksItMissing)
{
    EXPECT_EQ(client->currentBaseUrl(), peer->apiBaseUrl()); // before any configure: the default

    ASSERT_TRUE(signedIn());
    EXPECT_FALSE(client->tokenInvalid());
    ASSERT_TRUE(get(ApiEndpoints::userProfile().path).ok());
    const auto sent = peer->journalFor(QStringLiteral("/api/v1/user/profile"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(test::journalHeader(sent[0], QStringLiteral("Authorization")),
              QStringLiteral("Bearer acc-good"));
    EXPECT_EQ(test::journalHeader(sent[0], QStringLiteral("User-Agent")),
              QStringLiteral("TalveroApp/1.0.0"));
    EXPECT_EQ(test::journalHeader(sent[0], QStringLiteral("Content-Type")),
              QStringLiteral("application/json"));

    // A new configure drops the old header; without a usable token the client refuses requests.
    storedToken.reset();
    ASSERT_TRUE(configure(peer->apiBaseUrl()));
    EXPECT_TRUE(client->tokenInvalid());
    EXPECT_EQ(preferences.value(QStringLiteral("login_action")), QStringLiteral("0"));
    client->setToken(QStringLiteral("acc-good"));
    EXPECT_FALSE(client->tokenInvalid());
}

TEST_F(ApiClientTest, WithoutATokenOnlySignInRequestsGoOut)
{
    ASSERT_TRUE(configure(peer->apiBaseUrl()));
    ASSERT_TRUE(client->tokenInvalid());

    const ApiResult refused = get(ApiEndpoints::userProfile().path);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ApiFailureKind::cancel);
    EXPECT_TRUE(peer->journal().isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("登录已失效，请重新登录 [AU10|RX02]")});

    // The whitelist matches the path, not a query that mentions a whitelisted path.
    EXPECT_FALSE(get(QStringLiteral("/user/profile?next=auth/login")).ok());
    EXPECT_FALSE(get(QStringLiteral("/user/auth/login")).ok());
    EXPECT_TRUE(peer->journal().isEmpty());

    const JsonValue login = ApiEndpoints::login().body({kEmail, kPassword});
    EXPECT_TRUE(post(ApiEndpoints::login().path, login).ok());
    EXPECT_TRUE(post(ApiEndpoints::qrLoginGenerate().path, JsonValue()).ok());
    EXPECT_TRUE(get(ApiEndpoints::qrLoginStatusPath(QStringLiteral("dc-1"))).ok());
    EXPECT_TRUE(
        post(ApiEndpoints::sendVerifyCode().path, ApiEndpoints::sendVerifyCode().body({kEmail}))
            .ok());
    EXPECT_TRUE(post(ApiEndpoints::registerAccount().path,
                     ApiEndpoints::registerAccount().body({"new@example.org", "a", "a", "000000"}))
                    .ok());
    // The refresh carries its own credential, so a stored refresh token can end this state.
    EXPECT_TRUE(
        post(ApiEndpoints::refreshToken().path, ApiEndpoints::refreshToken().body({"ref-x"})).ok());
    EXPECT_EQ(peer->journal().size(), 6);
}

TEST_F(ApiClientTest, AnyStatusReachesTheCallerWithoutRetryOrToast)
{
    ASSERT_TRUE(signedIn());
    peer->fault({{"path", "/api/v1/user/usage"}, {"status", 500}});
    const ApiResult failed = get(ApiEndpoints::userUsage().path);
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value().statusCode, 500);
    const ApiResult missing = get(QStringLiteral("/user/nothing"));
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value().statusCode, 404);
    EXPECT_EQ(peer->journal().size(), 2);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ApiClientTest, ARequestThatTimesOutIsSentAgainAfterGrowingWaits)
{
    ASSERT_TRUE(signedIn());
    const int tooLate = 2 * int(timings().apiTimeout.count());
    peer->fault({{"path", "/api/v1/user/sub"}, {"delay_ms", tooLate}, {"times", 2}});

    const ApiResult result = get(ApiEndpoints::userSubscription().path);
    ASSERT_TRUE(result.ok()); // the third try gets through
    EXPECT_EQ(result.value().statusCode, 200);
    EXPECT_FALSE(result.value().request->extra.contains(
        QStringLiteral("suppressErrorHandlerForRetryAttempt")));
    EXPECT_EQ(result.value().request->extra.value(QStringLiteral("retryCount")).toInt(), 2);

    const auto sent = peer->journalFor(QStringLiteral("/api/v1/user/sub"));
    ASSERT_EQ(sent.size(), 3);
    const double timeout = double(timings().apiTimeout.count());
    const double base = double(timings().apiRetryBaseDelay.count());
    const double gap1 = sent[1].value(QStringLiteral("ms")).toDouble() -
                        sent[0].value(QStringLiteral("ms")).toDouble();
    const double gap2 = sent[2].value(QStringLiteral("ms")).toDouble() -
                        sent[1].value(QStringLiteral("ms")).toDouble();
    EXPECT_GE(gap1, timeout + base - 5);
    EXPECT_GE(gap2, timeout + 2 * base - 5);

    // One toast for the first failure; the re-send's failure is logged as a retry, silently.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("接收超时，请稍后再试 [NW12|RX02]")});
    EXPECT_EQ(log.count(QStringLiteral("错误上报: ")), 2);
    EXPECT_EQ(log.count(QStringLiteral(" (重试中) [NW12]")), 1);
}

TEST_F(ApiClientTest, ARetriedRequestGivesUpAfterTwoResends)
{
    ASSERT_TRUE(signedIn());
    peer->fault({{"path", "/api/v1/user/profile"}, {"status", 503}});
    const ApiResult result = get(ApiEndpoints::userProfile().path, strict());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status(), 503);
    EXPECT_EQ(peer->journal().size(), 3);
    // Each pass ends in the log's error block, with the answer that came.
    EXPECT_EQ(log.count(QStringLiteral("[ApiRequest] 错误类型: bad response")), 3);
    EXPECT_EQ(log.count(QStringLiteral("[ApiRequest] 错误响应体:")), 3);
    EXPECT_EQ(log.count(QStringLiteral("[NW42] Response Error--url:/user/profile: 503")), 1);

    // 404 is final.
    peer->clearJournal();
    peer->fault({{"path", "/api/v1/user/usage"}, {"status", 404}});
    EXPECT_FALSE(get(ApiEndpoints::userUsage().path, strict()).ok());
    EXPECT_EQ(peer->journal().size(), 1);
}

TEST_F(ApiClientTest, APostIsSentAgainOnlyWhenTheServerNeverSawIt)
{
    ASSERT_TRUE(signedIn());
    const JsonValue body = ApiEndpoints::login().body({kEmail, kPassword});

    // Closed without an answer, or answered too late: the server has the login; no second one.
    peer->fault({{"path", "/api/v1/auth/login"}, {"close", true}, {"times", 1}});
    EXPECT_FALSE(post(ApiEndpoints::login().path, body).ok());
    peer->fault({{"path", "/api/v1/auth/login"},
                 {"delay_ms", 2 * int(timings().apiTimeout.count())},
                 {"times", 1}});
    EXPECT_FALSE(post(ApiEndpoints::login().path, body).ok());
    peer->fault({{"path", "/api/v1/auth/login"}, {"status", 503}, {"times", 1}});
    EXPECT_FALSE(post(ApiEndpoints::login().path, body, strict()).ok());
    EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/auth/login")).size(), 3);

    // Never connected: sent again, twice.
    ASSERT_TRUE(configure(blackHoleBase()));
    log.clear();
    const ApiResult unreachable = post(ApiEndpoints::login().path, body);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind, ApiFailureKind::connectionTimeout);
    EXPECT_EQ(log.count(QStringLiteral("请求开始")), 3);
}

TEST_F(ApiClientTest, FailOverGoesPrimarySecondaryDefault)
{
    storedToken = QStringLiteral("acc-good");
    client->setPrimaryUrl(blackHoleBase());
    client->setSecondaryUrl(peer->apiBaseUrl() + QStringLiteral("/"));
    bool done = false;
    ASSERT_TRUE(client->setRemoteEnabled(true, [&] { done = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    ASSERT_EQ(client->currentBaseUrl(), blackHoleBase());

    // The primary never answers: fail-over to the secondary, where the re-send succeeds.
    const ApiResult result = get(ApiEndpoints::userProfile().path);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().statusCode, 200);
    EXPECT_EQ(client->currentBaseUrl(), peer->apiBaseUrl() + QStringLiteral("/"));
    EXPECT_TRUE(client->useRemoteEndpoints());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("连接超时，请稍后再试 [NW10|RX01]")});
    EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/user/profile")).size(), 1);

    // 429 on the secondary: on to the default, and the remote URLs are off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->tokenInvalid() && tokenAsks >= 2; }, 5000));
    peer->fault({{"path", "/api/v1/user/usage"}, {"status", 429}, {"times", 1}});
    EXPECT_TRUE(get(ApiEndpoints::userUsage().path, strict()).ok());
    EXPECT_EQ(client->currentBaseUrl(), client->defaultBaseUrl());
    EXPECT_FALSE(client->useRemoteEndpoints());

    // On the default nothing moves any more.
    peer->fault({{"path", "/api/v1/user/usage"}, {"status", 429}});
    EXPECT_FALSE(get(ApiEndpoints::userUsage().path, strict()).ok());
    EXPECT_EQ(client->currentBaseUrl(), client->defaultBaseUrl());
}

// Requests that were all on their way to the primary when it failed move it once: to the
// secondary, never past a secondary that nobody has tried.
TEST_F(ApiClientTest, RequestsFailingTogetherOnThePrimaryMoveItOnlyToTheSecondary)
{
    storedToken = QStringLiteral("acc-good");
    client->setPrimaryUrl(blackHoleBase());
    client->setSecondaryUrl(peer->apiBaseUrl() + QStringLiteral("/"));
    bool done = false;
    ASSERT_TRUE(client->setRemoteEnabled(true, [&] { done = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));

    QList<std::optional<ApiResult>> results(3);
    const QStringList paths{ApiEndpoints::userProfile().path, ApiEndpoints::userUsage().path,
                            ApiEndpoints::userProfile().path};
    for (qsizetype i = 0; i < paths.size(); ++i)
        client->get(paths[i], {}, nullptr, [&results, i](const ApiResult &r) { results[i] = r; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(results.cbegin(), results.cend(),
                               [](const auto &r) { return r.has_value(); });
        },
        10000));
    for (const auto &r : results)
        EXPECT_TRUE(r->ok());
    EXPECT_EQ(client->currentBaseUrl(), peer->apiBaseUrl() + QStringLiteral("/"));
    EXPECT_TRUE(client->useRemoteEndpoints());
}

TEST_F(ApiClientTest, APrimaryEqualToTheSecondaryFallsToTheDefaultKeepingTheRemoteFlag)
{
    client->setPrimaryUrl(blackHoleBase());
    client->setSecondaryUrl(blackHoleBase());
    ASSERT_TRUE(client->setRemoteEnabled(true));
    // The time-out on the one remote URL moves to the default, where the re-send is answered.
    EXPECT_TRUE(get(ApiEndpoints::qrLoginStatusPath(QStringLiteral("dc"))).ok());
    EXPECT_EQ(client->currentBaseUrl(), client->defaultBaseUrl());
    EXPECT_TRUE(client->useRemoteEndpoints());
}

TEST_F(ApiClientTest, AnUnauthorisedAnswerAsksForANewTokenAndStopsRetriesWithoutOne)
{
    ASSERT_TRUE(signedIn());
    QSignalSpy relogin(client.get(), &ApiClient::reloginNeeded);
    const int asksBefore = tokenAsks;

    // The refresh's own 401 is final.
    peer->fault({{"path", "/api/v1/auth/refresh"}, {"status", 401}, {"times", 1}});
    EXPECT_FALSE(
        post(ApiEndpoints::refreshToken().path, ApiEndpoints::refreshToken().body({"r"}), strict())
            .ok());
    // Time for a token request to follow: none does (a check that nothing happens).
    QTest::qWait(50);
    EXPECT_EQ(tokenAsks, asksBefore);

    storedToken.reset();
    peer->fault({{"path", "/api/v1/user/profile"}, {"status", 401}, {"times", 1}});
    EXPECT_FALSE(get(ApiEndpoints::userProfile().path, strict()).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return relogin.count() == 1; }, 2000));
    EXPECT_TRUE(client->needsRelogin());
    EXPECT_EQ(tokenAsks, asksBefore + 1);

    // While sign-in is needed nothing is re-sent.
    peer->clearJournal();
    peer->fault({{"path", "/api/v1/user/usage"}, {"status", 503}});
    EXPECT_FALSE(get(ApiEndpoints::userUsage().path, strict()).ok());
    EXPECT_EQ(peer->journal().size(), 1);
    client->setToken(QStringLiteral("acc-good"));
    EXPECT_FALSE(client->needsRelogin());
}

TEST_F(ApiClientTest, TheLogShowsEveryExchangeWithoutSecrets)
{
    ASSERT_TRUE(signedIn());
    const ApiResult login =
        post(ApiEndpoints::login().path, ApiEndpoints::login().body({kEmail, kPassword}));
    ASSERT_TRUE(login.ok());
    const QString accessToken = login.value().json.value(QStringLiteral("access_token")).toString();
    const QString refreshToken =
        login.value().json.value(QStringLiteral("refresh_token")).toString();
    ASSERT_FALSE(accessToken.isEmpty());

    ApiCallOptions silent = strict();
    silent.extra.insert(QStringLiteral("silentGlobalErrorToast"), true);
    peer->fault({{"path", "/api/v1/qr_login/status"}, {"status", 503}, {"times", 1}});
    (void)get(ApiEndpoints::qrLoginStatusPath(QStringLiteral("DEVICE-CODE-77")), silent);
    peer->control(
        QStringLiteral("route"),
        {{"path", "/api/v1/user/sub"},
         {"body",
          R"({"ret":1,"data":{"relay_subscription_link":"https://sub.example/LINK-SECRET"}})"}});
    (void)get(ApiEndpoints::userSubscription().path);

    const QString text = log.text();
    for (const QString &secret : {kPassword, accessToken, refreshToken, QStringLiteral("acc-good"),
                                  QStringLiteral("DEVICE-CODE-77"), QStringLiteral("LINK-SECRET")})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[ApiRequest] 请求方法: POST")));
    EXPECT_TRUE(text.contains(QStringLiteral("[ApiRequest]   Authorization: ******")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"passwd\": \"******\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"email\": \"user@example.org\"")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("当前请求的链接是：/qr_login/status?device_code=******")));
    EXPECT_TRUE(text.contains(QStringLiteral("[ApiRequest] 响应状态: 200")));
    // The 503 was re-sent and answered: the re-send is logged, the answer resolves the first try.
    EXPECT_EQ(log.count(QStringLiteral("请求开始")), 4);
    EXPECT_EQ(log.count(QStringLiteral("响应开始")), 3);
    EXPECT_EQ(log.count(QStringLiteral("[ApiRequest] ") + QString(72, QLatin1Char('-'))), 7);
    EXPECT_TRUE(toasts.isEmpty()); // the only failure was silent
    EXPECT_EQ(log.count(QStringLiteral("错误上报: 网关或服务暂时不可用 [NW42|RX02] [NW42]")), 1);
}

TEST_F(ApiClientTest, ALongBodyIsLoggedInPiecesOf800)
{
    ASSERT_TRUE(signedIn());
    peer->control(QStringLiteral("route"), {{"path", "/api/v1/user/long"},
                                            {"content_type", "text/plain"},
                                            {"body", QString(1700, QLatin1Char('x'))}});
    ASSERT_TRUE(get(QStringLiteral("/user/long")).ok());
    QList<int> pieces;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QStringLiteral("[ApiRequest]   x")))
            pieces.append(int(line.size() - QStringLiteral("[ApiRequest]   ").size()));
    }
    EXPECT_EQ(pieces, (QList<int>{800, 800, 100}));
}

TEST_F(ApiClientTest, AnEqualToastWithinTheWindowIsShownOnce)
{
    ASSERT_TRUE(configure(peer->apiBaseUrl())); // no token: the guard refuses
    (void)get(ApiEndpoints::userProfile().path);
    (void)get(ApiEndpoints::userUsage().path);
    EXPECT_EQ(toasts.size(), 1);
    // The repeat window runs out: only time passing ends it.
    QTest::qWait(int(timings().toastRepeatWindow.count()) + 20);
    (void)get(ApiEndpoints::userProfile().path);
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(ApiClientTest, BaseUrlsAreCheckedAndTheModeSwitchNeverLeavesThemEmpty)
{
    ASSERT_TRUE(signedIn());
    EXPECT_FALSE(client->configure(QStringLiteral("http://198.51.100.7/api/v1")));
    EXPECT_FALSE(client->configure(QStringLiteral("no host at all")));
    EXPECT_FALSE(client->configure(QStringLiteral("ftp://127.0.0.1/api/v1")));
    EXPECT_EQ(client->currentBaseUrl(), peer->apiBaseUrl());

    // Smart with no remote primary: the default, not an empty base URL.
    ASSERT_TRUE(client->applyMode(Mode::rule));
    EXPECT_EQ(client->httpClient().options().baseUrl, client->defaultBaseUrl());
    client->setPrimaryUrl(QStringLiteral("https://primary.example/api/v1"));
    ASSERT_TRUE(client->applyMode(Mode::rule));
    EXPECT_EQ(client->currentBaseUrl(), QStringLiteral("https://primary.example/api/v1"));
    ASSERT_TRUE(client->applyMode(Mode::global));
    EXPECT_EQ(client->currentBaseUrl(), client->defaultBaseUrl());
}

TEST_F(ApiClientTest, ThePeerTellsExpiredTokensFromValidOnesAndRefreshes)
{
    peer->token(QStringLiteral("acc-old"), kEmail, /*expired=*/true);
    peer->token(QStringLiteral("ref-1"), kEmail, false, /*refresh=*/true);
    storedToken = QStringLiteral("acc-old");
    ASSERT_TRUE(configure(peer->apiBaseUrl()));
    const ApiResult expired = get(ApiEndpoints::userProfile().path);
    ASSERT_TRUE(expired.ok());
    EXPECT_EQ(expired.value().statusCode, 401);

    const ApiResult refreshed =
        post(ApiEndpoints::refreshToken().path, ApiEndpoints::refreshToken().body({"ref-1"}));
    ASSERT_TRUE(refreshed.ok());
    const QString fresh = refreshed.value().json.value(QStringLiteral("access_token")).toString();
    ASSERT_FALSE(fresh.isEmpty());
    client->setToken(fresh);
    const ApiResult profile = get(ApiEndpoints::userProfile().path);
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile.value()
                  .json.value(QStringLiteral("data"))
                  .value(QStringLiteral("email"))
                  .toString(),
              kEmail);

    const ApiResult stale =
        post(ApiEndpoints::refreshToken().path, ApiEndpoints::refreshToken().body({"acc-old"}));
    ASSERT_TRUE(stale.ok());
    EXPECT_EQ(stale.value().statusCode, 401);
}

TEST_F(ApiClientTest, ThePeerServesEveryEndpointWithTheKeysTheClientReads)
{
    ASSERT_TRUE(configure(peer->apiBaseUrl()));
    const ApiResult login =
        post(ApiEndpoints::login().path, ApiEndpoints::login().body({kEmail, kPassword}));
    ASSERT_TRUE(login.ok());
    const QString access = login.value().json.value(QStringLiteral("access_token")).toString();
    const QString refresh = login.value().json.value(QStringLiteral("refresh_token")).toString();
    client->setToken(access);
    const ApiResult generated = post(ApiEndpoints::qrLoginGenerate().path, JsonValue());
    ASSERT_TRUE(generated.ok());
    const QString deviceCode =
        generated.value().json.value(QStringLiteral("device_code")).toString();
    (void)post(ApiEndpoints::sendVerifyCode().path,
               ApiEndpoints::sendVerifyCode().body({"new@example.org"}));
    const QString emailCode = peer->read(QStringLiteral("state"))
                                  .value(QStringLiteral("verify_codes"))
                                  .toObject()
                                  .value(QStringLiteral("new@example.org"))
                                  .toString();

    peer->control(QStringLiteral("qr"),
                  {{"device_code", deviceCode}, {"status", "confirmed"}, {"email", kEmail}});

    const QHash<QString, JsonValue> bodies{
        {QStringLiteral("/auth/login"), ApiEndpoints::login().body({kEmail, kPassword})},
        {QStringLiteral("/auth/register"),
         ApiEndpoints::registerAccount().body({"new@example.org", "p", "p", emailCode})},
        {QStringLiteral("/auth/send_verify"),
         ApiEndpoints::sendVerifyCode().body({"other@example.org"})},
        {QStringLiteral("/auth/refresh"), ApiEndpoints::refreshToken().body({refresh})},
        {QStringLiteral("/user/heartbeat"),
         ApiEndpoints::heartbeat().body(
             {"1", "Windows", "1.0.0", "1.1.1.1", "pc", "brand", "node"})},
        {QStringLiteral("/qr_login/generate"), JsonValue()},
        {QStringLiteral("/qr_login/verify"),
         ApiEndpoints::qrLoginVerify().body({deviceCode, access})},
    };
    for (const ApiEndpoint &endpoint : ApiEndpoints::all()) {
        const QString path = endpoint.path == ApiEndpoints::qrLoginStatus().path
                                 ? ApiEndpoints::qrLoginStatusPath(deviceCode)
                                 : endpoint.path;
        const ApiResult result =
            endpoint.method == "GET" ? get(path) : post(path, bodies.value(endpoint.path));
        ASSERT_TRUE(result.ok()) << endpoint.path.toStdString();
        const ApiResponse &response = result.value();
        EXPECT_EQ(response.statusCode, 200) << endpoint.path.toStdString();
        const auto answer =
            endpoint.answerIsText ? JsonValue::parse(response.bytes) : std::optional(response.json);
        ASSERT_TRUE(answer.has_value()) << endpoint.path.toStdString();
        EXPECT_EQ(response.isJson, !endpoint.answerIsText) << endpoint.path.toStdString();
        for (const QString &key : endpoint.answerKeys) {
            JsonValue value = *answer;
            for (const QString &part : key.split(QLatin1Char('.')))
                value = value.value(part);
            EXPECT_FALSE(value.isNull()) << endpoint.path.toStdString() << " " << key.toStdString();
        }
    }
}

} // namespace
} // namespace talv
