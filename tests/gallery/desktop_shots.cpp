// The desktop main frame and its pages in the states a user meets: signed in with a plan, 60 nodes
// in the five regions with latencies of every class (a failed test among them), a selected node,
// the connect button's three looks, an empty region and an open search; the tools tab signed in
// and out.

#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/core_services.h"
#include "gallery/desktop_user.h"
#include "gallery/gallery.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/delay.h"
#include "records/live_state.h"
#include "records/traffic.h"
#include "screens/desktop/desktop_connect_button.h"
#include "screens/desktop/desktop_dropdown.h"
#include "screens/desktop/desktop_home_page.h"
#include "screens/desktop/desktop_main_frame.h"
#include "screens/desktop/desktop_plan_card.h"
#include "screens/desktop/desktop_proxy_page.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "ui_kit/search_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace talv;
using namespace talv::gallery;

namespace {

// The signed-in world behind the desktop shots, made once: the application controller over the
// stand-in core, the node catalogue with 60 nodes, their latencies and a selected node.
struct DesktopWorld
{
    DesktopWorld()
    {
        CoreServiceOptions options;
        options.corePath = QStringLiteral(TALV_CORE_PEER);
        core = std::make_unique<CoreInterface>(std::make_unique<CoreService>(std::move(options)));
        state = std::make_unique<GlobalState>(*core, CoreServices::current().system());
        controller =
            std::make_unique<AppController>(AppHolders{&clash, &config, &appState, &live}, *state);
        GlobalState::instance().setAppController(controller.get());
        ControllerRegistry &registry = ControllerRegistry::instance();
        registry.put<RegionTabController>();
        NodeController &nodes = registry.put<NodeController>([] {
            return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
        });

        // Twelve nodes in each region group; 其他 gets Brazil and South Africa.
        const char *const names[] = {"香港", "日本", "美国", "德国", "巴西"};
        Group group;
        group.name = NodeController::mainGroupName();
        for (int i = 0; i < 60; ++i) {
            Proxy proxy;
            proxy.name = QStringLiteral("%1 %2")
                             .arg(QString::fromUtf8(names[i % 5]))
                             .arg(i / 5 + 1, 2, 10, QLatin1Char('0'));
            proxy.type = QStringLiteral("Shadowsocks");
            group.all.append(proxy);
        }
        appState.setGroups({group});
        bool done = false;
        nodes.reloadNodes([&](const Result<> &) { done = true; });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Latencies of every class, and one failed test.
        const qint64 classes[] = {45, 180, 320, 650, -1};
        for (int i = 0; i < group.all.size(); ++i)
            controller->setDelay(Delay{.name = group.all.at(i).name,
                                       .url = controller->effectiveTestUrl(QString()),
                                       .value = classes[(i / 5) % 5]});
        nodes.selectNode(2);
        live.addTraffic(Traffic::create(1536, 3 * 1024 * 1024));
        VpnPackageInfo plan;
        plan.planClass = 4;
        AccountState::instance().setVpnPackageInfo(plan);
    }

    static DesktopWorld &instance()
    {
        static DesktopWorld *world = new DesktopWorld; // lives for the gallery's run
        return *world;
    }

    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    std::unique_ptr<CoreInterface> core;
    std::unique_ptr<GlobalState> state;
    std::unique_ptr<AppController> controller;
};

DesktopMainFrame *frameOnTab(int tab)
{
    DesktopWorld::instance();
    auto *frame = new DesktopMainFrame;
    frame->selectTab(tab);
    return frame;
}

void withPlan(DesktopMainFrame *frame)
{
    frame->homePage()->planCard()->setPlan({.packageName = QStringLiteral("星辰"),
                                            .expireDay = QStringLiteral("2027-03-01"),
                                            .percent = 0.36,
                                            .used = QStringLiteral("36.20"),
                                            .total = QStringLiteral("100")});
}

} // namespace

TALV_GALLERY_SHOTS(desktop)
{
    const auto home = [](const char *name, std::optional<SDConnectStatus> status) {
        add({.name = QString::fromLatin1(name),
             .form = Form::desktop(),
             .wholeWindow = true,
             .make = [] { return frameOnTab(0); },
             .settle =
                 [status](QWidget *widget, QWidget *) {
                     auto *frame = static_cast<DesktopMainFrame *>(widget);
                     withPlan(frame);
                     if (status)
                         frame->homePage()->connectButton()->setStatus(*status);
                     wait(300);
                 }});
    };
    home("desktop_home_wait", std::nullopt);
    home("desktop_home_connecting", SDConnectStatus::connecting);
    home("desktop_home_connected", SDConnectStatus::connected);
    // The mode drop-down open over the home page.
    add({.name = QStringLiteral("desktop_home_mode_popup"),
         .form = Form::desktop(),
         .wholeWindow = true,
         .make = [] { return frameOnTab(0); },
         .settle =
             [](QWidget *widget, QWidget *) {
                 auto *frame = static_cast<DesktopMainFrame *>(widget);
                 withPlan(frame);
                 QTest::mouseClick(frame->homePage()->modeDropdown(), Qt::LeftButton);
                 wait(200);
             }});
    add({.name = QStringLiteral("desktop_home_no_plan"),
         .form = Form::desktop(),
         .wholeWindow = true,
         .make = [] { return frameOnTab(0); }});

    const auto proxy = [](const char *name, int region, const QString &keyword) {
        add({.name = QString::fromLatin1(name),
             .form = Form::desktop(),
             .wholeWindow = true,
             .make =
                 [region] {
                     DesktopWorld::instance();
                     ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(
                         region);
                     return frameOnTab(1);
                 },
             .settle =
                 [keyword](QWidget *widget, QWidget *) {
                     auto *page = static_cast<DesktopProxyPage *>(
                         static_cast<DesktopMainFrame *>(widget)->currentPage());
                     if (!keyword.isEmpty()) {
                         page->searchBox()->expand();
                         wait(700);
                         page->searchBox()->field()->setText(keyword);
                         page->onKeyword(keyword);
                     }
                     wait(100);
                 }});
    };
    proxy("desktop_proxy_all", 0, {});
    proxy("desktop_proxy_east_asia", 1, {});
    proxy("desktop_proxy_search", 0, QStringLiteral("美国"));
    proxy("desktop_proxy_no_result", 0, QStringLiteral("火星"));

    // The tools tab in the main frame, signed in and out, with the version on its update row.
    for (const bool signedIn : {true, false}) {
        add({.name = signedIn ? QStringLiteral("desktop_tools_signed_in")
                              : QStringLiteral("desktop_tools_signed_out_in_frame"),
             .form = Form::desktop(),
             .wholeWindow = true,
             .make = [signedIn] {
                 showDesktopUser(signedIn);
                 return frameOnTab(2);
             }});
    }
}
