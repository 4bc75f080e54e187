// The desktop's sign-out against the service peer: it ends the session for real (tokens gone,
// heartbeat and QR polls of the old session stopped, node catalogue removed) and leaves a fresh
// QR code polling for the coming login screen.

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "nodes/logout_flow.h"
#include "nodes/node_controller.h"
#include "platform/memory_secret_store.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/login_controller.h"
#include "service_api/user_controller.h"
#include "support/service_peer.h"
#include "ui_kit/screen_events.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

TEST(DesktopLogout, EndsTheSessionAndLeavesAFreshQrCodePolling)
{
    ServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    const Timings saved = timings();
    timings() = Timings::scaled(0.02);
    timings().heartbeatInterval = std::chrono::milliseconds(200);
    QTemporaryDir home;
    AppPath::setHomeFolderForTesting(home.path());
    PreferencesStore::resetForTesting();
    auto store = std::make_unique<MemorySecretStore>();
    MemorySecretStore *secrets = store.get();
    SecretStore::install(std::move(store));
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.clearForTesting();

    const QString email = QStringLiteral("logout@talvero.test");
    peer.account({{"email", email}});
    peer.token(QStringLiteral("session-token"), email);
    ApiClient client(peer.apiBaseUrl(), HttpClient::plainTransports());
    AuthService::attachTo(client);
    bool configured = false;
    ASSERT_TRUE(client.configure(peer.apiBaseUrl(), [&] { configured = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return configured; }, 10000));
    client.setToken(QStringLiteral("session-token"));
    bool stored = false;
    AccountStore::saveTokens(QStringLiteral("session-token"), QStringLiteral("refresh"), nullptr,
                             [&](bool) { stored = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored; }, 5000));
    AccountStore::setLoginAction(true);

    registry.put<UserController>().setLoggedIn(true);
    registry.put<LoginController>([&] { return std::make_unique<LoginController>(client); });
    NodeController &nodes = registry.put<NodeController>(
        [&] { return std::make_unique<NodeController>(nullptr, &client); });
    nodes.startHeartbeat();
    ASSERT_TRUE(nodes.heartbeatRunning());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !peer.journalFor(QStringLiteral("/api/v1/user/heartbeat")).isEmpty(); },
        5000));

    QSignalSpy loginWanted(&ScreenEvents::instance(), &ScreenEvents::loginWanted);
    peer.clearJournal();
    bool done = false;
    LogoutFlow::run(
        client, LogoutFlow::desktopOrder(), [] { ScreenEvents::instance().requestLogin(); },
        [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));

    EXPECT_EQ(loginWanted.count(), 1);
    EXPECT_EQ(AccountStore::loginAction(), QStringLiteral("0"));
    EXPECT_FALSE(secrets->entries().contains(QLatin1String(SecretStore::accessTokenEntry)));
    EXPECT_FALSE(secrets->entries().contains(QLatin1String(SecretStore::refreshTokenEntry)));
    EXPECT_FALSE(registry.contains<NodeController>());
    EXPECT_FALSE(registry.find<UserController>()->loggedIn());

    // The old session sends nothing more; the new QR code is made and polled.
    LoginController *login = registry.find<LoginController>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return login->isQrPolling(); }, 5000));
    // Several intervals pass: no beat (a check that nothing happens).
    QTest::qWait(int(timings().heartbeatInterval.count()) * 3);
    EXPECT_TRUE(peer.journalFor(QStringLiteral("/api/v1/user/heartbeat")).isEmpty());
    EXPECT_EQ(peer.journalFor(QStringLiteral("/api/v1/qr_login/generate")).size(), 1);

    registry.clearForTesting();
    SecretStore::install(nullptr);
    AccountState::instance().reset();
    PreferencesStore::resetForTesting();
    AppPath::resetForTesting();
    timings() = saved;
}

} // namespace
