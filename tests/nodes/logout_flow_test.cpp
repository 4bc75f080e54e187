// The sign-out of the three forms against the service peer: the same steps, in each form's order,
// seen from the moment the login screen is asked for and at the end.

#include "nodes/logout_flow.h"

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/controller_registry.h"
#include "nodes/node_controller.h"
#include "platform/memory_secret_store.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/login_controller.h"
#include "service_api/user_controller.h"
#include "support/service_peer.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

TEST(LogoutFlow, EachFormRunsTheSameStepsInItsOwnOrder)
{
    ServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    const Timings saved = timings();
    timings() = Timings::scaled(0.02);
    QTemporaryDir home;
    AppPath::setHomeFolderForTesting(home.path());
    PreferencesStore::resetForTesting();
    auto store = std::make_unique<MemorySecretStore>();
    MemorySecretStore *secrets = store.get();
    SecretStore::install(std::move(store));
    ControllerRegistry &registry = ControllerRegistry::instance();
    const QString email = QStringLiteral("logout@talvero.test");
    peer.account({{"email", email}});
    peer.token(QStringLiteral("session-token"), email);
    ApiClient client(peer.apiBaseUrl(), HttpClient::plainTransports());
    AuthService::attachTo(client);
    bool configured = false;
    ASSERT_TRUE(client.configure(peer.apiBaseUrl(), [&] { configured = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return configured; }, 10000));

    // What the form's login screen would find when it is asked for.
    struct Seen
    {
        bool signedOut = false; // "login_action" "0" and the token gone
        bool qrPolling = false;
        bool userSignedIn = false;
    };
    const auto seeNow = [&] {
        Seen seen;
        seen.signedOut =
            AccountStore::loginAction() == std::optional<QString>(QStringLiteral("0")) &&
            !secrets->entries().contains(QLatin1String(SecretStore::accessTokenEntry));
        const LoginController *login = registry.find<LoginController>();
        seen.qrPolling = login && login->isQrPolling();
        seen.userSignedIn = registry.find<UserController>()->loggedIn();
        return seen;
    };

    const struct
    {
        const char *form;
        QList<LogoutFlow::Step> order;
        bool signedOutAtScreen; // the screen comes after the account step
        bool nodeControllerStays;
        bool startsQrLogin;
    } cases[] = {
        {"desktop", LogoutFlow::desktopOrder(), true, false, true},
        {"television, tap", LogoutFlow::tvOrder(false), true, true, true},
        {"television, select key", LogoutFlow::tvOrder(true), false, true, true},
        {"phone", LogoutFlow::phoneOrder(), false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        registry.clearForTesting();
        client.setToken(QStringLiteral("session-token"));
        bool stored = false;
        AccountStore::saveTokens(QStringLiteral("session-token"), QStringLiteral("refresh"),
                                 nullptr, [&](bool) { stored = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored; }, 5000));
        AccountStore::setLoginAction(true);
        registry.put<UserController>().setLoggedIn(true);
        registry.put<NodeController>(
            [&] { return std::make_unique<NodeController>(nullptr, &client); });

        std::optional<Seen> atScreen;
        bool done = false;
        LogoutFlow::run(
            client, c.order, [&] { atScreen = seeNow(); }, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        ASSERT_TRUE(atScreen.has_value());
        EXPECT_EQ(atScreen->signedOut, c.signedOutAtScreen);

        const Seen end = seeNow();
        EXPECT_TRUE(end.signedOut);
        EXPECT_EQ(registry.contains<NodeController>(), c.nodeControllerStays);
        EXPECT_EQ(registry.contains<LoginController>(), c.startsQrLogin);
        if (c.startsQrLogin) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return seeNow().qrPolling; }, 5000));
        }
        EXPECT_FALSE(end.userSignedIn);
    }

    registry.clearForTesting();
    SecretStore::install(nullptr);
    AccountState::instance().reset();
    PreferencesStore::resetForTesting();
    AppPath::resetForTesting();
    timings() = saved;
}

} // namespace
