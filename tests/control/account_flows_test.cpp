// The account flows of the main pages against the service peer: the plan decides whether the
// service profile is fetched, the version check always follows, and the service's web pages open
// only at https addresses, failing with the address when the browser cannot be asked.

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/account_flows.h"
#include "control/app_controller.h"
#include "control/global_state.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/deployment_settings.h"
#include "service_api/overlay_requests.h"
#include "support/controller_stack.h"
#include "support/recording_ui.h"
#include "support/service_peer.h"
#include "support/test_services.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;
using namespace talv::test;

namespace {

class AccountFlowsTest : public testing::Test, protected ControllerStack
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
        saved = timings();
        timings() = Timings::scaled(0.1);
        peer->reset();
        services = std::make_unique<FreshServices>(home.path());
        UiServices::install(ui);
        client = std::make_unique<ApiClient>(peer->apiBaseUrl(), HttpClient::plainTransports());
        AuthService::attachTo(*client);
        bool configured = false;
        ASSERT_TRUE(client->configure(peer->apiBaseUrl(), [&] { configured = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return configured; }, 10000));
        setUpdateCheck([this](std::function<void()> resultStep) {
            ++updateChecks;
            if (resultStep)
                resultStep();
        });
        QObject::connect(
            &OverlayRequests::instance(), &OverlayRequests::loadingRequested, &receiver,
            [this](const QString &text, std::chrono::milliseconds) { loadings.append(text); });
    }

    void TearDown() override
    {
        setUpdateCheck({});
        if (GlobalState::instance().appController() == controller.get())
            GlobalState::instance().setAppController(nullptr);
        dropController();
        client.reset();
        // Let replies and deferred deletions of this test run out before the next one.
        QTest::qWait(20);
        services.reset();
        timings() = saved;
    }

    // An account of `planClass` on the peer, signed in through a token the peer knows.
    void signedIn(int planClass)
    {
        const QString email = QStringLiteral("flows@talvero.test");
        QJsonObject usage{{"class", planClass},
                          {"class_expire", "2030-01-01 00:00:00"},
                          {"unused_traffic", "100GB"},
                          {"total_traffic", 107374182400.0},
                          {"last_used_traffic", "0B"},
                          {"today_used_traffic", "0B"},
                          {"unused_traffic_percent", 100},
                          {"node_speedlimit", 0},
                          {"node_iplimit", 0}};
        peer->account({{"email", email}, {"class", planClass}, {"usage", usage}});
        peer->token(QStringLiteral("flows-token"), email);
        client->setToken(QStringLiteral("flows-token"));
    }

    int subscriptionRequests()
    {
        return int(peer->journalFor(QStringLiteral("/api/v1/user/sub")).size());
    }

    static inline ServicePeer *peer = nullptr;
    Timings saved;
    QTemporaryDir home;
    std::unique_ptr<FreshServices> services;
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
    std::unique_ptr<ApiClient> client;
    QObject receiver;
    QStringList loadings;
    int updateChecks = 0;
};

TEST_F(AccountFlowsTest, ThePlanDecidesTheProfileFetchAndTheUpdateCheckAlwaysFollows)
{
    struct Case
    {
        int planClass;
        bool fetches;
    };
    for (const Case c : {Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(c.planClass);
        peer->clearJournal();
        loadings.clear();
        updateChecks = 0;
        AccountState::instance().reset();
        signedIn(c.planClass);
        buildController();
        GlobalState::instance().setAppController(controller.get());

        std::optional<bool> pastSummary;
        initAccountOnHome(*client, [&](const Result<bool> &ok) { pastSummary = *ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return pastSummary.has_value(); }, 15000));
        EXPECT_TRUE(*pastSummary);
        EXPECT_EQ(AccountState::instance().planActive(), c.fetches);
        EXPECT_EQ(updateChecks, 1);
        // Without the profile machinery the import fails; the flow swallows that and goes on.
        EXPECT_EQ(subscriptionRequests(), c.fetches ? 1 : 0);
        EXPECT_EQ(loadings,
                  c.fetches ? QStringList{QStringLiteral("正在获取配置信息...")} : QStringList{});
        GlobalState::instance().setAppController(nullptr);
        dropController();
    }
}

TEST_F(AccountFlowsTest, AFailedSummaryEndsTheFlowBeforeTheUpdateCheck)
{
    // No token: the user profile request is refused, so there is no summary.
    std::optional<bool> pastSummary;
    initAccountOnHome(*client, [&](const Result<bool> &ok) { pastSummary = *ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pastSummary.has_value(); }, 15000));
    EXPECT_FALSE(*pastSummary);
    EXPECT_EQ(updateChecks, 0);
    EXPECT_EQ(subscriptionRequests(), 0);
}

TEST_F(AccountFlowsTest, ASummaryArrivingAfterTheSignOutChangesNothing)
{
    signedIn(3);
    buildController();
    GlobalState::instance().setAppController(controller.get());
    // Within the scaled time-out of the service API.
    peer->fault({{"path", "/api/v1/user/profile"}, {"delay_ms", 150}, {"times", 1}});
    bool ended = false;
    initAccountOnHome(*client, [&](const Result<bool> &) { ended = true; });
    QTest::qWait(30); // the request is on its way
    AuthService auth(*client);
    auth.logout({});

    // The answer comes and is dropped: no user, no plan, no overlay, no import, no check.
    QTest::qWait(600);
    EXPECT_EQ(peer->journalFor(QStringLiteral("/api/v1/user/profile")).size(), 1);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(AccountState::instance().userInfo().has_value());
    EXPECT_FALSE(AccountState::instance().vpnPackageInfo().has_value());
    EXPECT_TRUE(loadings.isEmpty());
    EXPECT_EQ(subscriptionRequests(), 0);
    EXPECT_EQ(updateChecks, 0);
    GlobalState::instance().setAppController(nullptr);
}

TEST_F(AccountFlowsTest, TheImportKeepsTheRewrittenLinkAndFailsWithoutAProfile)
{
    signedIn(1);
    buildController();
    std::optional<Result<>> result;
    controller->importServiceProfile(*client, [&](const Result<> &status) { result = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(AccountState::instance().subscriptionLink(),
              QStringLiteral("https://sub.talvero.example/link/abc"));
}

TEST_F(AccountFlowsTest, WebPagesOpenAtTheirHttpsAddressesOrFailNamingThem)
{
    const QString website = deploymentSettings().websiteUrl();
    const QString shop = deploymentSettings().shopPageUrl();
    EXPECT_TRUE(openServiceWebsite().ok());
    EXPECT_TRUE(openShopPage().ok());
    EXPECT_EQ(ui->opened, (QStringList{website, shop}));

    ui->answers = false;
    EXPECT_EQ(openServiceWebsite().error().message, QStringLiteral("Could not launch ") + website);
    EXPECT_EQ(openShopPage().error().message, QStringLiteral("Could not launch ") + shop);

    // A setting that is no https address never reaches the browser.
    const DeploymentSettings kept = deploymentSettings();
    ui->answers = true;
    ui->opened.clear();
    deploymentSettings().websiteOrigin = QStringLiteral("http://127.0.0.1:1");
    EXPECT_FALSE(openServiceWebsite().ok());
    EXPECT_TRUE(ui->opened.isEmpty());
    deploymentSettings() = kept;
}

} // namespace
