// The phone main page on its home tab, signed in with a plan, connected and not: the plan comes
// from the service peer, the node and its latency from the node catalogue over the stand-in core,
// and the speeds from the core's traffic while connected. Drawn at the phone's design size, at
// half of it (a 375 x 541 phone) and at a tablet's width (1.5 times).

#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "gallery/gallery.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/delay.h"
#include "screens/phone/phone_home_tab.h"
#include "screens/phone/phone_main_page.h"
#include "screens/phone/phone_plan_card.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/plan_summary.h"
#include "support/controller_stack.h"
#include "support/service_peer.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talv;
using namespace talv::gallery;

namespace {

// The signed-in world behind the phone shots, made once: the service peer with an account on the
// 星辰 plan, the application controller over the stand-in core (which reports 1.5 KB up and 3 MB
// down a second), and the node catalogue with a selected node and its latency.
struct PhoneHomeWorld : test::ControllerStack
{
    PhoneHomeWorld()
    {
        peer = std::make_unique<test::ServicePeer>();
        bool configured = false;
        ApiClient::instance().configure(peer->apiBaseUrl(), [&] { configured = true; });
        (void)QTest::qWaitFor([&] { return configured; }, 10000);
        const QString email = QStringLiteral("phone@talvero.test");
        const double total = 100.0 * 1024 * 1024 * 1024;
        peer->account({{"email", email},
                       {"class", 4},
                       {"class_expire", "2027-03-01 00:00:00"},
                       {"unused_traffic", "63.8GB"},
                       {"total_traffic", total},
                       {"sub_link", QString(peer->origin() + QStringLiteral("/sub/none"))},
                       {"usage", QJsonObject{{"class", 4},
                                             {"class_expire", "2027-03-01 00:00:00"},
                                             {"unused_traffic", "63.8GB"},
                                             {"last_used_traffic", "0B"},
                                             {"today_used_traffic", "0B"},
                                             {"total_traffic", total},
                                             {"unused_traffic_percent", 63.8},
                                             {"node_speedlimit", 0},
                                             {"node_iplimit", 0}}}});
        peer->token(QStringLiteral("phone-token"), email);
        ApiClient::instance().setToken(QStringLiteral("phone-token"));
        // The plan is known before the first press, as after a sign-in.
        bool planned = false;
        PlanSummary::load(ApiClient::instance(), nullptr,
                          [&](const Result<PlanSummary> &) { planned = true; });
        (void)QTest::qWaitFor([&] { return planned; }, 10000);

        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("core.json"));
        (void)test::writeFile(
            script, R"({"methods": {"getTraffic": {"data": "{\"up\":1536,\"down\":3145728}"}}})");
        qputenv("TALV_CORE_SCRIPT", script.toLocal8Bit());
        buildController();
        (void)QTest::qWaitFor([&] { return core->service().isConnected(); }, 15000);
        qunsetenv("TALV_CORE_SCRIPT");
        GlobalState::instance().setAppController(controller.get());

        // The phone's own controllers, over this controller.
        ControllerRegistry &registry = ControllerRegistry::instance();
        registry.clearForTesting();
        registry.put<RegionTabController>();
        NodeController &nodes = registry.put<NodeController>([] {
            return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
        });
        Group group;
        group.name = NodeController::mainGroupName();
        for (const char *name : {"日本 01", "香港 02", "美国 03"}) {
            Proxy proxy;
            proxy.name = QString::fromUtf8(name);
            proxy.type = QStringLiteral("Shadowsocks");
            group.all.append(proxy);
        }
        appState.setGroups({group});
        bool done = false;
        nodes.reloadNodes([&](const Result<> &) { done = true; });
        (void)QTest::qWaitFor([&] { return done; }, 20000);
        nodes.selectNode(0);
        controller->setDelay(Delay{.name = QStringLiteral("日本 01"),
                                   .url = controller->effectiveTestUrl(QString()),
                                   .value = 86});
    }

    static PhoneHomeWorld &instance()
    {
        static PhoneHomeWorld *world = [] {
            auto *made = new PhoneHomeWorld; // lives for the gallery's run
            // The service peer ends with the gallery.
            qAddPostRoutine([] { world->peer.reset(); });
            return made;
        }();
        return *world;
    }

    // Connects or disconnects as the button does, and waits for the run state (and, connected,
    // for the first traffic sample).
    void setConnected(bool on)
    {
        ConnectionSession &session = state->session();
        if ((session.status() == SDConnectStatus::wait) == on)
            session.press();
        (void)QTest::qWaitFor(
            [&] {
                return on ? session.status() == SDConnectStatus::connected &&
                                !live.traffics().isEmpty()
                          : session.status() == SDConnectStatus::wait;
            },
            20000);
    }

    std::unique_ptr<test::ServicePeer> peer;
};

} // namespace

TALV_GALLERY_SHOTS(phone)
{
    // `scrolled`: the page moved to its end, the node and plan cards whole.
    const auto home = [](const char *name, bool connected, bool scrolled) {
        add({.name = QString::fromLatin1(name),
             .form = Form::phone(),
             .wholeWindow = true,
             .make =
                 [connected] {
                     PhoneHomeWorld::instance().setConnected(connected);
                     return new PhoneMainPage;
                 },
             .settle =
                 [scrolled](QWidget *widget, QWidget *) {
                     auto *page = static_cast<PhoneMainPage *>(widget);
                     // The plan card's load has come in from the service.
                     (void)QTest::qWaitFor(
                         [page] { return page->homeTab()->planCard()->plan().has_value(); }, 10000);
                     if (scrolled) {
                         QScrollBar *bar = page->homeTab()->scrollArea()->verticalScrollBar();
                         bar->setValue(bar->maximum());
                     }
                     wait(200);
                 },
             .scales = phoneScales});
    };
    home("phone_home_connected", true, false);
    home("phone_home_not_connected", false, false);
    home("phone_home_scrolled", true, true);
    // The proxy tab in its place above the bar.
    add({.name = QStringLiteral("phone_main_proxy"),
         .form = Form::phone(),
         .wholeWindow = true,
         .make =
             [] {
                 PhoneHomeWorld::instance().setConnected(false);
                 auto *page = new PhoneMainPage;
                 page->showTab(1);
                 return page;
             },
         .scales = phoneScales});
}
