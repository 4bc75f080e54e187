/*
 * Checks how the API base address is chosen at start, with a local peer playing both the country
 * lookup and the server of the configuration document. A country of CN leads to the document,
 * whose primary address becomes the current one; another country, or a document that cannot be
 * used, leaves the client on its default. The tests first arrange the peer, then run the step,
 * then read the client's addresses and the peer's journal of requests. Peer and key pairs are
 * shared by the whole suite, so the peer is reset before each test. The last test drives the
 * country lookup alone.
 */
#include "service_api/api_client.h"
#include "service_api/geo_ip_lookup.h"
#include "service_api/remote_endpoints.h"
#include "service_api/support/api_test_support.h"
#include "support/service_peer.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace talv {
namespace {

// Both must be https with a host: the table of unusable documents shows that plain http to an
// outside address, or a missing host, gets the whole document refused.
const QString kPrimary = QStringLiteral("https://primary.example/api/v1");
const QString kSecondary = QStringLiteral("https://secondary.example/api/v1");

class RemoteEndpointsTest : public ::testing::Test
{
protected:
    // Runs once for the suite, so the peer and both key pairs outlive the single tests. The second
    // pair exists only to make a document that the configured key does not fit.
    static void SetUpTestSuite()
    {
        peer = new test::ServicePeer;
        pair = new test::RsaKeyPair(test::makeRsaKeyPair());
        other = new test::RsaKeyPair(test::makeRsaKeyPair());
    }
    static void TearDownTestSuite()
    {
        delete peer;
        delete pair;
        delete other;
    }
    // A fresh client for each test keeps addresses chosen by an earlier one from leaking in, and
    // the reset does the same for the peer's journal and faults. The settings hold the private key
    // of pair; the peer gets the public one with each document.
    void SetUp() override
    {
        ASSERT_TRUE(peer->isRunning());
        peer->reset();
        const QString keyFile = dir.filePath(QStringLiteral("endpoints.pem"));
        ASSERT_TRUE(test::writeFile(keyFile, pair->privatePem));
        settings.geoIpOrigin = peer->origin();
        settings.remoteDocumentUrl = peer->origin() + QStringLiteral("/config.json");
        settings.rsaKeyFile = keyFile;
        client = std::make_unique<ApiClient>(peer->apiBaseUrl(), HttpClient::plainTransports());
    }

    // An empty publicPem stands for the key that matches the settings, so a plain call arranges a
    // usable document. Passing another key or a ret of 0 makes it unusable.
    void document(const QString &primary, const QString &secondary, int ret = 1,
                  const QByteArray &publicPem = {})
    {
        peer->control(
            QStringLiteral("document"),
            {{"public_key", QString::fromLatin1(publicPem.isEmpty() ? pair->publicPem : publicPem)},
             {"primary", primary},
             {"secondary", secondary},
             {"ret", ret}});
    }
    void country(const QString &code)
    {
        peer->control(QStringLiteral("geoip"), {{"country_code", code}});
    }
    // True means only that the step reported its end within 20 seconds, not that a remote address
    // was chosen. The step must report its end on failures too, or the tests that expect the
    // default would stop here.
    bool start()
    {
        RemoteEndpoints endpoints(*client, settings);
        bool done = false;
        endpoints.configureApiEndpoint([&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 20000);
    }
    void expectDefault()
    {
        EXPECT_FALSE(client->useRemoteEndpoints());
        EXPECT_EQ(client->httpClient().options().baseUrl, client->defaultBaseUrl());
    }

    static inline test::ServicePeer *peer = nullptr;
    static inline test::RsaKeyPair *pair = nullptr;
    static inline test::RsaKeyPair *other = nullptr;
    // A member, so that the scaling holds for the whole of each test. Expected delays are
    // therefore read from timings() and not written as numbers.
    test::ScaledTimings scaled{0.1};
    QTemporaryDir dir;
    DeploymentSettings settings;
    std::unique_ptr<ApiClient> client;
};

TEST_F(RemoteEndpointsTest, OutsideCnTheDefaultIsUsedWithoutFetchingTheDocument)
{
    country(QStringLiteral("US"));
    // A usable document is on offer, so staying on the default is due to the country and not to a
    // lack of choice.
    document(kPrimary, kSecondary);
    ASSERT_TRUE(start());
    expectDefault();
    EXPECT_EQ(peer->journalFor(QStringLiteral("/geoip/")).size(), 1);
    EXPECT_TRUE(peer->journalFor(QStringLiteral("/config.json")).isEmpty());
}

TEST_F(RemoteEndpointsTest, InCnTheDocumentChoosesPrimaryAndSecondary)
{
    country(QStringLiteral("CN"));
    document(kPrimary, kSecondary);
    // Has to exist before the step runs, as the chosen address is logged during it.
    test::LogCapture log;
    ASSERT_TRUE(start());
    EXPECT_TRUE(client->useRemoteEndpoints());
    EXPECT_EQ(client->primaryUrl(), kPrimary);
    EXPECT_EQ(client->secondaryUrl(), kSecondary);
    EXPECT_EQ(client->currentBaseUrl(), kPrimary);
    const auto fetched = peer->journalFor(QStringLiteral("/config.json"));
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(test::journalHeader(fetched[0], QStringLiteral("User-Agent")),
              QStringLiteral("TalveroApp/1.0.0"));
    EXPECT_EQ(log.count(QStringLiteral("获取api代理服务器地址：primary：") + kPrimary), 1);
}

// A lookup begun ahead is the one the step takes, whether its answer came before the step ran or
// comes while the step waits: the location is asked once, and its answer chooses.
TEST_F(RemoteEndpointsTest, TheStepTakesTheLookupBegunAhead)
{
    // With false the step starts at once, while the lookup's answer is normally still on its way;
    // with true it starts after the answer.
    for (const bool answeredFirst : {true, false}) {
        SCOPED_TRACE(answeredFirst ? "answered before the step" : "answered during the step");
        peer->reset();
        client = std::make_unique<ApiClient>(peer->apiBaseUrl(), HttpClient::plainTransports());
        country(QStringLiteral("CN"));
        document(kPrimary, kSecondary);
        RemoteEndpoints endpoints(*client, settings);
        endpoints.lookUpLocationAhead();
        endpoints.lookUpLocationAhead(); // a second call changes nothing
        if (answeredFirst) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return peer->journalFor(QStringLiteral("/geoip/")).size() == 1; }, 20000));
            // The journal proves only that the request reached the peer; the pause gives the
            // answer time to get back to the client.
            QTest::qWait(100);
        }
        bool done = false;
        endpoints.configureApiEndpoint([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_EQ(client->currentBaseUrl(), kPrimary);
        // Two calls ahead and the step itself still add up to a single request.
        EXPECT_EQ(peer->journalFor(QStringLiteral("/geoip/")).size(), 1);
    }
}

TEST_F(RemoteEndpointsTest, EveryUnusableDocumentLeadsToTheDefault)
{
    struct Case
    {
        const char *what;
        // Called inside the loop after the reset, which would otherwise wipe what it arranged.
        std::function<void()> arrange;
    } cases[] = {
        {"ret 0", [&] { document(kPrimary, kSecondary, 0); }},
        {"other key", [&] { document(kPrimary, kSecondary, 1, other->publicPem); }},
        {"plain http outside",
         [&] { document(QStringLiteral("http://198.51.100.7/api/v1"), kSecondary); }},
        {"no host", [&] { document(kPrimary, QStringLiteral("https:///api/v1")); }},
        {"labelled text",
         [&] {
             document(kPrimary, kSecondary);
             // The document itself stays good here; the content type alone makes it unusable.
             peer->fault({{"path", "/config.json"}, {"content_type", "text/plain"}});
         }},
        {"no document", [] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        peer->reset();
        client = std::make_unique<ApiClient>(peer->apiBaseUrl(), HttpClient::plainTransports());
        country(QStringLiteral("CN"));
        c.arrange();
        ASSERT_TRUE(start());
        expectDefault();
        // A document is taken whole or not at all: in the "no host" row the primary address is
        // fine, yet it is not kept either.
        EXPECT_TRUE(client->primaryUrl().isEmpty());
    }
}

// One fetch and three more tries, with the wait doubling each time.
TEST_F(RemoteEndpointsTest, AFailingFetchIsTriedFourTimesThenTheDefaultIsUsed)
{
    country(QStringLiteral("CN"));
    document(kPrimary, kSecondary);
    peer->fault({{"path", "/config.json"}, {"status", 503}});
    ASSERT_TRUE(start());
    expectDefault();
    const auto fetched = peer->journalFor(QStringLiteral("/config.json"));
    ASSERT_EQ(fetched.size(), 4);
    const double base = double(timings().remoteConfigRetryBaseDelay.count());
    for (int i = 1; i < 4; ++i) {
        const double gap = fetched[i].value(QStringLiteral("ms")).toDouble() -
                           fetched[i - 1].value(QStringLiteral("ms")).toDouble();
        // The least gap is base, then twice, then four times base, less 5 ms for timer rounding. A
        // base of 100 ms would give 95, 195 and 395 ms. There is no upper bound, so a slow machine
        // does not fail the test.
        EXPECT_GE(gap, base * (1 << (i - 1)) - 5) << i;
    }
}

// The lookup has no separate error path: its callback gets a text in every case, and a failure
// must yield one that cannot pass for a country code.
TEST_F(RemoteEndpointsTest, TheCountryLookupTurnsEveryFailureIntoAText)
{
    struct Case
    {
        const char *what;
        QJsonObject geo;
        QJsonObject fault;
        QString expected; // empty: any text that is not a country code
    } cases[] = {
        {"answer", {{"country_code", "CN"}}, {}, QStringLiteral("CN")},
        {"missing key",
         {{"raw", R"({"ip":"1.2.3.4"})"}},
         {},
         QStringLiteral("country_code not found")},
        {"null key",
         {{"raw", R"({"country_code":null})"}},
         {},
         QStringLiteral("country_code not found")},
        {"no JSON", {{"raw", "<html>"}}, {}, {}},
        {"a list", {{"raw", "[]"}}, {}, {}},
        {"server error",
         {{"country_code", "CN"}},
         {{"path", "/geoip/"}, {"status", 500}, {"body", "oops"}},
         {}},
        {"closed", {{"country_code", "CN"}}, {{"path", "/geoip/"}, {"close", true}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        peer->reset();
        peer->control(QStringLiteral("geoip"), c.geo);
        // An empty object means that the peer answers without a fault.
        if (!c.fault.isEmpty())
            peer->fault(c.fault);
        GeoIpLookup lookup(peer->origin(), HttpClient::plainTransports());
        // Optional, so that a callback that never came differs from one that brought an empty
        // text.
        std::optional<QString> code;
        lookup.countryCode([&](const QString &text) { code = text; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return code.has_value(); }, 5000));
        if (c.expected.isEmpty()) {
            // The wording of these failures is left open. The last two rows also set CN as the
            // country, so a code slipping through a failed exchange would be noticed.
            EXPECT_NE(*code, QStringLiteral("CN"));
            EXPECT_FALSE(code->isEmpty());
        } else {
            EXPECT_EQ(*code, c.expected);
        }
    }
}

} // namespace
} // namespace talv
