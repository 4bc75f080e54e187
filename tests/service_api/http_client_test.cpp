#include "service_api/api_endpoints.h"
#include "service_api/http_client.h"
#include "service_api/support/api_test_support.h"
#include "support/service_peer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace talv {
namespace {

using test::ServicePeer;

class HttpClientTest : public ::testing::Test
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
        HttpBaseOptions options;
        options.baseUrl = peer->origin();
        options.connectTimeout = timings().apiTimeout;
        options.receiveTimeout = timings().apiTimeout;
        options.headers.set("Content-Type", "application/json");
        client.setOptions(options);
    }

    ApiResult get(const QString &path, const QString &base = {})
    {
        if (!base.isEmpty())
            client.setBaseUrl(base);
        auto result =
            test::waitForResult([&](ApiCallback cb) { client.get(path, {}, nullptr, cb); });
        EXPECT_TRUE(result.has_value());
        return result.value_or(ApiFailure{});
    }
    ApiResult post(const QString &path, const JsonValue &data)
    {
        auto result =
            test::waitForResult([&](ApiCallback cb) { client.post(path, data, {}, nullptr, cb); });
        EXPECT_TRUE(result.has_value());
        return result.value_or(ApiFailure{});
    }

    static inline ServicePeer *peer = nullptr;
    test::ScaledTimings scaled{0.1}; // 300 ms time-outs
    HttpClient client{HttpClient::plainTransports()};
};

TEST_F(HttpClientTest, ConnectTimeOutReceiveTimeOutAndRefusalAreToldApart)
{
    // Nothing accepts on the black hole: the connect runs out.
    QElapsedTimer clock;
    clock.start();
    const ApiResult unreachable =
        get(QStringLiteral("/x"), QStringLiteral("http://127.0.0.1:%1").arg(peer->blackHolePort()));
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind, ApiFailureKind::connectionTimeout);
    EXPECT_FALSE(unreachable.error().requestSent);
    EXPECT_GE(clock.elapsed(), timings().apiTimeout.count() - 20);

    // The server takes the request but answers too late.
    peer->fault({{"path", "/slow"}, {"delay_ms", 3 * int(timings().apiTimeout.count())}});
    const ApiResult slow = get(QStringLiteral("/slow"), peer->origin());
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error().kind, ApiFailureKind::receiveTimeout);
    EXPECT_TRUE(slow.error().requestSent);

    // A port nobody listens on refuses at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const ApiResult refused =
        get(QStringLiteral("/x"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ApiFailureKind::connectionError);
    EXPECT_FALSE(refused.error().requestSent);
}

TEST_F(HttpClientTest, APostClosedWithoutAnswerIsSentOnceAndKnownAsSent)
{
    peer->fault({{"path", "/api/v1/user/heartbeat"}, {"close", true}});
    const ApiResult result =
        post(QStringLiteral("/api/v1/user/heartbeat"), JsonValue::object({{"a", 1}}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ApiFailureKind::connectionError);
    EXPECT_TRUE(result.error().requestSent);
    EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/user/heartbeat")).size(), 1);
}

TEST_F(HttpClientTest, ChunkedAnswersAreJoinedAndAStallBetweenChunksTimesOut)
{
    peer->account({{"email", "a@example.org"}, {"passwd", "pw"}});
    peer->fault(
        {{"path", "/api/v1/auth/login"}, {"chunked", true}, {"chunk_delay_ms", 20}, {"times", 1}});
    const ApiResult joined = post(QStringLiteral("/api/v1/auth/login"),
                                  ApiEndpoints::login().body({"a@example.org", "pw"}));
    ASSERT_TRUE(joined.ok());
    EXPECT_TRUE(joined.value().isJson);
    EXPECT_EQ(joined.value().json.value(QStringLiteral("ret")).toInteger(), 1);

    // The receive time-out counts from the last bytes that arrived.
    peer->fault({{"path", "/api/v1/auth/login"},
                 {"chunked", true},
                 {"chunk_delay_ms", 3 * int(timings().apiTimeout.count())},
                 {"times", 1}});
    const ApiResult stalled = post(QStringLiteral("/api/v1/auth/login"),
                                   ApiEndpoints::login().body({"a@example.org", "pw"}));
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().kind, ApiFailureKind::receiveTimeout);
}

TEST_F(HttpClientTest, OnlyAnswersLabelledJsonAreDecoded)
{
    peer->fault({{"path", "/geoip/"}, {"content_type", "text/plain"}, {"times", 1}});
    const ApiResult plain = get(QStringLiteral("/geoip/"));
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value().isJson);
    EXPECT_EQ(plain.value().text(), QStringLiteral(R"({"country_code":"US"})"));

    const ApiResult json = get(QStringLiteral("/geoip/"));
    ASSERT_TRUE(json.ok());
    EXPECT_TRUE(json.value().isJson);
    EXPECT_EQ(json.value().json.value(QStringLiteral("country_code")).toString(),
              QStringLiteral("US"));

    peer->control(QStringLiteral("route"), {{"path", "/broken"}, {"body", "{not json"}});
    const ApiResult broken = get(QStringLiteral("/broken"));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().kind, ApiFailureKind::other);
    ASSERT_TRUE(broken.error().response.has_value());
}

TEST_F(HttpClientTest, TheStatusTestDecidesWhatFails)
{
    peer->fault({{"path", "/geoip/"}, {"status", 503}});
    const ApiResult refused = get(QStringLiteral("/geoip/"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ApiFailureKind::badResponse);
    EXPECT_EQ(refused.error().status(), 503);

    ApiCallOptions acceptAll;
    acceptAll.validateStatus = [](int) { return true; };
    auto accepted = test::waitForResult(
        [&](ApiCallback cb) { client.get(QStringLiteral("/geoip/"), acceptAll, nullptr, cb); });
    ASSERT_TRUE(accepted && accepted->ok());
    EXPECT_EQ(accepted->value().statusCode, 503);
}

TEST_F(HttpClientTest, PlainHttpGoesOnlyToThisMachine)
{
    // Refused before any connection is made.
    const ApiResult outside = get(QStringLiteral("/x"), QStringLiteral("http://198.51.100.7"));
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().kind, ApiFailureKind::other);
    EXPECT_FALSE(outside.error().requestSent);

    // A loopback server may not send the client elsewhere over plain http.
    peer->control(QStringLiteral("route"),
                  {{"path", "/moved"},
                   {"status", 302},
                   {"headers", QJsonObject{{"Location", "http://198.51.100.7/elsewhere"}}}});
    const ApiResult moved = get(QStringLiteral("/moved"), peer->origin());
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().kind, ApiFailureKind::other);

    // Within loopback a redirect is followed.
    peer->control(QStringLiteral("route"),
                  {{"path", "/here"},
                   {"status", 302},
                   {"headers", QJsonObject{{"Location", QString(peer->origin() + "/geoip/")}}}});
    const ApiResult here = get(QStringLiteral("/here"));
    ASSERT_TRUE(here.ok());
    EXPECT_EQ(here.value().statusCode, 200);
}

TEST_F(HttpClientTest, BodyKeysAndHeadersArriveInTheirOrder)
{
    client.setHeader("User-Agent", "TalveroApp/1.0.0");
    const JsonValue body = ApiEndpoints::heartbeat().body(
        {"null", "Windows", "1.0.0", "1.1.1.1", "pc", "Linux", "香港 01"});
    peer->account({{"email", "a@example.org"}});
    peer->token(QStringLiteral("t1"), QStringLiteral("a@example.org"));
    client.setHeader("Authorization", "Bearer t1");
    ASSERT_TRUE(post(QStringLiteral("/api/v1/user/heartbeat"), body).ok());
    const auto entries = peer->journalFor(QStringLiteral("/api/v1/user/heartbeat"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].value(QStringLiteral("body")).toString().toUtf8(), body.toJsonText());
    EXPECT_TRUE(entries[0]
                    .value(QStringLiteral("body"))
                    .toString()
                    .startsWith(QStringLiteral(R"({"user_id":"null","platform")")));
    EXPECT_EQ(test::journalHeader(entries[0], QStringLiteral("User-Agent")),
              QStringLiteral("TalveroApp/1.0.0"));
    EXPECT_EQ(test::journalHeader(entries[0], QStringLiteral("Content-Type")),
              QStringLiteral("application/json"));
}

TEST_F(HttpClientTest,
       AResetSendsLaterRequestsThroughAFreshPoolAndTheOldOneLastsUntilItsRequestEnds)
{
    // Pools from the owner's factory, each counting the requests that finished on it.
    struct Pool
    {
        QPointer<QNetworkAccessManager> manager;
        int finished = 0;
    };
    std::vector<std::unique_ptr<Pool>> pools;
    HttpClient counted([&pools] {
        auto manager = std::make_unique<QNetworkAccessManager>();
        auto pool = std::make_unique<Pool>();
        pool->manager = manager.get();
        QObject::connect(manager.get(), &QNetworkAccessManager::finished, manager.get(),
                         [at = pool.get()] { ++at->finished; });
        pools.push_back(std::move(pool));
        return manager;
    });
    ASSERT_EQ(pools.size(), 1u);
    HttpBaseOptions options;
    options.baseUrl = peer->origin();
    counted.setOptions(options);

    // One request is under way on the first pool when the client moves on. It asks a path of its
    // own, so that only it is held, whichever of the two requests reaches the peer first; it is
    // held long enough that the quick one is answered first even on a busy machine.
    peer->fault(
        {{"path", "/slow/"}, {"status", 200}, {"body", "{}"}, {"delay_ms", 4000}, {"times", 1}});
    std::optional<ApiResult> slow, quick;
    counted.get(QStringLiteral("/slow/"), {}, nullptr, [&](const ApiResult &r) { slow = r; });
    counted.resetTransport();
    ASSERT_EQ(pools.size(), 2u);
    counted.get(QStringLiteral("/geoip/"), {}, nullptr, [&](const ApiResult &r) { quick = r; });

    ASSERT_TRUE(QTest::qWaitFor([&] { return quick.has_value(); }, 5000));
    ASSERT_TRUE(quick->ok());
    EXPECT_EQ(pools[1]->finished, 1);
    ASSERT_FALSE(slow.has_value());
    EXPECT_FALSE(pools[0]->manager.isNull());

    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.has_value(); }, 10000));
    ASSERT_TRUE(slow->ok());
    EXPECT_EQ(pools[0]->finished, 1);
    EXPECT_EQ(pools[1]->finished, 1);
    // The old pool goes once its last request is over; the client keeps the new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pools[0]->manager.isNull(); }, 2000));
    EXPECT_FALSE(pools[1]->manager.isNull());
}

} // namespace
} // namespace talv
