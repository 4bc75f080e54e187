// The desktop proxy page with 5,000 nodes beside the same page with 100 nodes, in one run: the
// time from building the page to its first full picture, the time of one scrolled frame while
// scrolling through every card (offscreen), and the resident memory the page adds. The nodes come
// through the node controller from the core's main group, as in the program (stand-in core).
#include "base/debouncer.h"
#include "base/preferences_store.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/core_services.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "platform/keychain_secret_store.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "records/service_slot.h"
#include "screens/desktop/desktop_proxy_page.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/screen_events.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace talv;

namespace {

const char *const kRegions[] = {"香港", "日本", "美国", "德国", "巴西"};

struct Figures
{
    double showMs = 0;
    double frameMeanMs = 0;
    double frameMaxMs = 0;
    int frames = 0;
    double memoryMb = 0;
};

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024 * 1024) : 0;
}

bool loadNodes(NodeController &nodes, AppState &appState, int count)
{
    Group group;
    group.name = NodeController::mainGroupName();
    for (int i = 0; i < count; ++i) {
        Proxy proxy;
        proxy.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(kRegions[i % 5])).arg(i);
        proxy.type = QStringLiteral("Shadowsocks");
        group.all.append(proxy);
    }
    appState.setGroups({group});
    bool done = false;
    nodes.reloadNodes([&](const Result<> &) { done = true; });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done && nodes.nodesOfTab(0)->size() == count;
}

Figures measure()
{
    Figures figures;
    QWidget window;
    window.resize(1000, 680);
    const double before = residentMb();
    QElapsedTimer timer;
    timer.start();
    auto *page = new DesktopProxyPage(&window);
    page->setGeometry(110, 46, 890, 634);
    window.show();
    QPixmap first = window.grab();
    figures.showMs = double(timer.nsecsElapsed()) / 1e6;
    figures.memoryMb = residentMb() - before;

    QListView *grid = page->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    const int step = std::max(1, grid->viewport()->height() / 3);
    QList<double> frames;
    for (int value = 0; value <= bar->maximum(); value += step) {
        timer.restart();
        bar->setValue(value);
        QPixmap frame = grid->viewport()->grab();
        frames.append(double(timer.nsecsElapsed()) / 1e6);
    }
    figures.frames = int(frames.size());
    if (!frames.isEmpty()) {
        double sum = 0;
        for (double f : frames)
            sum += f;
        figures.frameMeanMs = sum / double(frames.size());
        figures.frameMaxMs = *std::max_element(frames.begin(), frames.end());
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The node selection is saved in a preferences file of a throw-away home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    DesignScale::setDesignSize(QSizeF(1000, 680));
    // The services start-up would build, in its order.
    const OwnedService<SecretStore> secrets(std::make_unique<KeychainSecretStore>());
    const OwnedService<PreferencesStore> preferences(std::make_unique<PreferencesStore>());
    const OwnedService<Debouncer> debouncer(std::make_unique<Debouncer>());
    const OwnedService<CoreServices> coreServices(std::make_unique<CoreServices>());
    const OwnedService<ImageCache> images(std::make_unique<ImageCache>());
    const OwnedService<AccountState> account(std::make_unique<AccountState>());
    const OwnedService<ErrorToasts> errorToasts(std::make_unique<ErrorToasts>());
    const OwnedService<OverlayRequests> overlayRequests(std::make_unique<OverlayRequests>());
    const OwnedService<ApiClient> api(ApiClient::create(HttpClient::plainTransports()));
    const OwnedService<ScreenEvents> screenEvents(std::make_unique<ScreenEvents>());
    const OwnedService<GlobalState> globalState(std::make_unique<GlobalState>());
    const OwnedService<ControllerRegistry> controllers(std::make_unique<ControllerRegistry>());

    CoreServiceOptions options;
#ifdef TALV_CORE_PEER
    options.corePath = QStringLiteral(TALV_CORE_PEER);
#endif
    CoreInterface core(std::make_unique<CoreService>(std::move(options)));
    GlobalState state(&core);
    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    AppController controller(AppHolders{&clash, &config, &appState, &live}, state);
    GlobalState::instance().setAppController(&controller);
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.put<RegionTabController>();
    NodeController &nodes =
        registry.put<NodeController>([&] { return std::make_unique<NodeController>(&controller); });

    Figures small;
    Figures large;
    for (const int count : {100, 5000}) {
        if (!loadNodes(nodes, appState, count)) {
            std::fprintf(stderr, "the node controller did not list %d nodes\n", count);
            return 1;
        }
        measure(); // warm-up: fonts, pictures and caches
        (count == 100 ? small : large) = measure();
    }
    std::printf("nodes  show_ms  frame_mean_ms  frame_max_ms  frames  page_rss_mb\n");
    for (const auto &[count, f] : {std::pair{100, small}, std::pair{5000, large}})
        std::printf("%5d  %7.2f  %13.3f  %12.3f  %6d  %11.2f\n", count, f.showMs, f.frameMeanMs,
                    f.frameMaxMs, f.frames, f.memoryMb);
    std::printf("show ratio 5000/100: %.2f (target under 3)\n",
                small.showMs > 0 ? large.showMs / small.showMs : 0.0);
    std::printf("frame max 5000: %.3f ms (target under 16)\n", large.frameMaxMs);
    GlobalState::instance().setAppController(nullptr);
    registry.clearForTesting();
    return 0;
}
