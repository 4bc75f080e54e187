// The documented durations as they are, measured once: the 3 s time-outs of the service API and
// the gaps of its re-sends as the server sees them.
#include "base/timings.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/http_client.h"
#include "support/service_peer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace talv {
namespace {

// Both requests run side by side on one client, so the test lasts about three seconds, not six.
// The two time-outs have the same length, which leaves the failure kind as the only thing that
// separates them.
TEST(RealTime, ConnectAndReceiveTimeOutsTakeThreeSecondsAndAreToldApart)
{
    test::ServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    // The bounds below are fixed numbers, so the test makes sense only with unscaled timings.
    ASSERT_EQ(timings().apiTimeout.count(), 3000);
    // The delay lies well beyond both the 3000 ms limit and the 3600 ms upper bound, so the answer
    // cannot arrive before the time-out is judged.
    peer.fault({{"path", "/slow"}, {"delay_ms", 4500}});

    HttpClient client{HttpClient::plainTransports()};
    HttpBaseOptions options;
    options.connectTimeout = timings().apiTimeout;
    options.receiveTimeout = timings().apiTimeout;
    client.setOptions(options);

    QElapsedTimer clock;
    clock.start();
    std::optional<ApiResult> unreachable, slow;
    // Taken inside the callbacks, because the wait below ends only when the later of the two has
    // finished.
    qint64 unreachableAt = 0, slowAt = 0;
    client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(peer.blackHolePort()), {}, nullptr,
               [&](const ApiResult &r) {
                   unreachable = r;
                   unreachableAt = clock.elapsed();
               });
    client.get(peer.origin() + QStringLiteral("/slow"), {}, nullptr, [&](const ApiResult &r) {
        slow = r;
        slowAt = clock.elapsed();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return unreachable && slow; }, 10000));
    ASSERT_FALSE(unreachable->ok());
    ASSERT_FALSE(slow->ok());
    EXPECT_EQ(unreachable->error().kind, ApiFailureKind::connectionTimeout);
    EXPECT_EQ(slow->error().kind, ApiFailureKind::receiveTimeout);
    // Never early; late only by what a busy machine adds.
    EXPECT_GE(unreachableAt, 2990);
    EXPECT_LE(unreachableAt, 3600);
    EXPECT_GE(slowAt, 2990);
    EXPECT_LE(slowAt, 3600);
}

// One send and two re-sends are expected, with gaps of one and two seconds measured by the peer's
// own time stamps.
TEST(RealTime, ReSendsFollowAfterOneAndTwoSeconds)
{
    test::ServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    peer.account({{"email", "rt@example.org"}});
    peer.token(QStringLiteral("acc-rt"), QStringLiteral("rt@example.org"));
    // The fault has to last through all three sends; a re-send that succeeded would make the
    // result ok and end the series early.
    peer.fault({{"path", "/api/v1/user/profile"}, {"status", 503}});

    ApiClient client(peer.apiBaseUrl(), HttpClient::plainTransports());
    client.setTokenSource([](auto done) { done(QStringLiteral("acc-rt")); });
    bool configured = false;
    ASSERT_TRUE(client.configure(peer.apiBaseUrl(), [&] { configured = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return configured; }, 5000));

    ApiCallOptions strict;
    strict.validateStatus = [](int status) { return status == 200; };
    std::optional<ApiResult> result;
    client.get(ApiEndpoints::userProfile().path, strict, nullptr,
               [&](const ApiResult &r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_FALSE(result->ok());

    const auto sent = peer.journalFor(QStringLiteral("/api/v1/user/profile"));
    // Stops the test here if a send is missing, since the gaps index entries 0 to 2.
    ASSERT_EQ(sent.size(), 3);
    const auto at = [&](int i) { return sent[i].value(QStringLiteral("ms")).toDouble(); };
    // Each gap also holds the time the 503 takes to come back, hence the 400 ms of room above.
    // Sends at 0, 1003 and 3008 ms give gaps of 1003 and 2005 ms, both within bounds.
    EXPECT_GE(at(1) - at(0), 995.0);
    EXPECT_LE(at(1) - at(0), 1400.0);
    EXPECT_GE(at(2) - at(1), 1995.0);
    EXPECT_LE(at(2) - at(1), 2400.0);
}

} // namespace
} // namespace talv
