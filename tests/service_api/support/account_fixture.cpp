#include "service_api/support/account_fixture.h"

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_endpoints.h"
#include "service_api/auth_service.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"

#include <QTest>

namespace talv::test {

void AccountTest::SetUpTestSuite()
{
    peer = new ServicePeer;
}

void AccountTest::TearDownTestSuite()
{
    delete peer;
    peer = nullptr;
}

void AccountTest::SetUp()
{
    ASSERT_TRUE(peer->isRunning());
    ASSERT_TRUE(home.isValid());
    // Real durations where a busy machine could miss a scaled one and nothing waits on it.
    timings().tokenRefreshTimeout = std::chrono::milliseconds(2000);
    timings().qrPollInterval = std::chrono::milliseconds(200);
    timings().qrCountdownTick = std::chrono::milliseconds(40);

    peer->reset();
    peer->account({{"email", kEmail}, {"passwd", kPassword}});
    services = std::make_unique<FreshServices>(home.path());
    secrets = &services->secrets();

    m_connections.append(
        QObject::connect(&ErrorToasts::instance(), &ErrorToasts::toastRequested,
                         [this](const QString &text) { errorToasts.append(text); }));
    OverlayRequests &overlay = OverlayRequests::instance();
    m_connections.append(QObject::connect(&overlay, &OverlayRequests::toastRequested,
                                          [this](const QString &text) { notices.append(text); }));
    m_connections.append(
        QObject::connect(&overlay, &OverlayRequests::loadingRequested,
                         [this](const QString &, std::chrono::milliseconds) { ++loadingShown; }));
    m_connections.append(QObject::connect(&overlay, &OverlayRequests::loadingDismissed,
                                          [this] { ++loadingDismissed; }));

    client = std::make_unique<ApiClient>(peer->apiBaseUrl(), HttpClient::plainTransports());
    AuthService::attachTo(*client);
}

void AccountTest::TearDown()
{
    for (const auto &connection : m_connections)
        QObject::disconnect(connection);
    client.reset();
    // Let replies and deferred deletions of this test run out before the next one.
    QTest::qWait(20);
    secrets = nullptr;
    services.reset();
}

bool AccountTest::configure()
{
    bool done = false;
    if (!client->configure(peer->apiBaseUrl(), [&] { done = true; }))
        return false;
    return QTest::qWaitFor([&] { return done; }, 10000);
}

void AccountTest::storeTokens(const QString &access, const std::optional<QString> &refresh)
{
    bool done = false;
    AccountStore::saveTokens(access, refresh, nullptr, [&](bool) { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
}

QString AccountTest::signIn()
{
    EXPECT_TRUE(configure());
    const auto result = waitForResult([&](ApiCallback cb) {
        client->post(ApiEndpoints::login().path, ApiEndpoints::login().body({kEmail, kPassword}),
                     {}, nullptr, cb);
    });
    EXPECT_TRUE(result && result->ok());
    if (!result || !result->ok())
        return {};
    const QString access = result->value().json.value(QStringLiteral("access_token")).toString();
    const QString refresh = result->value().json.value(QStringLiteral("refresh_token")).toString();
    storeTokens(access, refresh);
    client->setToken(access);
    return access;
}

std::optional<QString> AccountTest::secret(const char *entry) const
{
    const auto found = secrets->entries().constFind(QLatin1String(entry));
    if (found == secrets->entries().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> AccountTest::preference(const char *key)
{
    Preferences *preferences = PreferencesStore::instance().preferences();
    return preferences ? preferences->value(QLatin1String(key)) : std::nullopt;
}

} // namespace talv::test
