// The proxy page with 5,000 nodes beside the same page with 100 nodes, in one run, for the
// desktop proxy page and the television proxy tab: the time from building the page to its first
// full picture and the resident memory the page adds; on the desktop the time of one scrolled
// frame while scrolling through every card, on the television the time of one key press that
// moves the focus to the next card (scrolling included) until its frame is drawn, walking every
// card (offscreen). The nodes come through the node controller from the core's main group, as in
// the program (stand-in core).
//
//     bench_node_grid [desktop|tv]   both forms without an argument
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
#include "screens/tv/tv_node_grid.h"
#include "screens/tv/tv_proxy_tab.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/screen_events.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace talv;

namespace {

const char *const kRegions[] = {"香港", "日本", "美国", "德国", "巴西"};

struct Figures
{
    double showMs = 0;
    double frameMeanMs = 0;
    double frameMaxMs = 0;
    double frameP99Ms = 0;
    int frames = 0;
    int framesOver16 = 0;
    double cpuMaxMs = -1; // the longest step in processor time, where measured
    double memoryMb = 0;
};

void summarise(const QList<double> &frames, Figures &figures)
{
    figures.frames = int(frames.size());
    if (frames.isEmpty())
        return;
    double sum = 0;
    for (double f : frames)
        sum += f;
    figures.frameMeanMs = sum / double(frames.size());
    figures.frameMaxMs = *std::max_element(frames.begin(), frames.end());
    QList<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    figures.frameP99Ms = sorted.at(qsizetype(double(sorted.size() - 1) * 0.99));
    figures.framesOver16 =
        int(std::count_if(frames.begin(), frames.end(), [](double f) { return f >= 16; }));
}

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

// Builds the page in `window` at `place` and shows it, up to its first full
// picture: the time that takes and the memory it adds.
template <class Page> Page *opened(QWidget &window, Figures &figures, const QRect &place)
{
    const double before = residentMb();
    QElapsedTimer timer;
    timer.start();
    auto *page = new Page(&window);
    page->setGeometry(place);
    window.show();
    QPixmap first = window.grab();
    figures.showMs = double(timer.nsecsElapsed()) / 1e6;
    figures.memoryMb = residentMb() - before;
    return page;
}

Figures measureDesktop()
{
    Figures figures;
    QWidget window;
    window.resize(1000, 680);
    auto *page = opened<DesktopProxyPage>(window, figures, QRect(110, 46, 890, 634));

    QListView *grid = page->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    QElapsedTimer timer;
    const int step = std::max(1, grid->viewport()->height() / 3);
    QList<double> frames;
    for (int value = 0; value <= bar->maximum(); value += step) {
        timer.restart();
        bar->setValue(value);
        QPixmap frame = grid->viewport()->grab();
        frames.append(double(timer.nsecsElapsed()) / 1e6);
    }
    summarise(frames, figures);
    return figures;
}

// Milliseconds of processor time this thread has used: on a busy machine the wall-clock time of
// a step also holds the time other programs had the processor.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One key press to the focused grid and everything it causes (the move, any scrolling, the
// tab's own reaction) up to the drawn frame: wall-clock and processor milliseconds.
std::pair<double, double> pressKey(QWidget *focused, Qt::Key key)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(focused, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(focused, &release);
    QCoreApplication::processEvents();
    return {double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

Figures measureTv(int count)
{
    Figures figures;
    QWidget window;
    window.resize(1280, 720);
    // The tab's area below the main page's top bar.
    auto *tab = opened<TvProxyTab>(window, figures, QRect(0, 134, 1280, 586));

    // Every card in turn, as a remote walks the grid: along a row, down, back along the next.
    TvNodeGrid *grid = tab->grid();
    window.activateWindow();
    grid->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    QList<double> frames;
    QList<double> cpu;
    const auto press = [&](Qt::Key key) {
        const auto [wall, used] = pressKey(grid, key);
        frames.append(wall);
        cpu.append(used);
    };
    const int rows = (count + 2) / 3;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < 2; ++i)
            press(row % 2 == 0 ? Qt::Key_Right : Qt::Key_Left);
        if (row + 1 < rows)
            press(Qt::Key_Down);
    }
    if (!cpu.isEmpty())
        figures.cpuMaxMs = *std::max_element(cpu.begin(), cpu.end());
    if (grid->currentRow() < count - 3)
        std::fprintf(stderr, "the walk ended at card %d of %d\n", grid->currentRow(), count);
    summarise(frames, figures);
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
    const OwnedService<GlobalState> globalState(std::make_unique<GlobalState>(*coreServices));
    const OwnedService<ControllerRegistry> controllers(std::make_unique<ControllerRegistry>());

    CoreServiceOptions options;
#ifdef TALV_CORE_PEER
    options.corePath = QStringLiteral(TALV_CORE_PEER);
#endif
    CoreInterface core(std::make_unique<CoreService>(std::move(options)));
    GlobalState state(core, coreServices->system());
    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    AppController controller(AppHolders{&clash, &config, &appState, &live}, state);
    GlobalState::instance().setAppController(&controller);
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.put<RegionTabController>();
    NodeController &nodes = registry.put<NodeController>(
        [&] { return std::make_unique<NodeController>(GlobalState::instance(), *api); });

    const QString only = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    const auto report = [](const char *what, const Figures &small, const Figures &large,
                           const char *frameName) {
        std::printf("%s\nnodes  show_ms  %s_mean_ms  %s_p99_ms  %s_max_ms  %ss  over_16ms  "
                    "page_rss_mb\n",
                    what, frameName, frameName, frameName, frameName);
        for (const auto &[count, f] : {std::pair{100, small}, std::pair{5000, large}})
            std::printf("%5d  %7.2f  %13.3f  %12.3f  %12.3f  %6d  %9d  %11.2f\n", count, f.showMs,
                        f.frameMeanMs, f.frameP99Ms, f.frameMaxMs, f.frames, f.framesOver16,
                        f.memoryMb);
        std::printf("show ratio 5000/100: %.2f (target under 3)\n",
                    small.showMs > 0 ? large.showMs / small.showMs : 0.0);
        std::printf("%s max 5000: %.3f ms (target under 16)\n", frameName, large.frameMaxMs);
        if (large.cpuMaxMs >= 0)
            std::printf("%s max 5000 in processor time: %.3f ms\n", frameName, large.cpuMaxMs);
    };
    for (const QString &form : {QStringLiteral("desktop"), QStringLiteral("tv")}) {
        if (!only.isEmpty() && only != form)
            continue;
        const bool tv = form == QLatin1String("tv");
        DesignScale::setDesignSize(tv ? QSizeF(1280, 720) : QSizeF(1000, 680));
        FocusButton::setFocusAlwaysShown(tv);
        Figures small;
        Figures large;
        for (const int count : {100, 5000}) {
            if (!loadNodes(nodes, appState, count)) {
                std::fprintf(stderr, "the node controller did not list %d nodes\n", count);
                return 1;
            }
            // The first of two is a warm-up: fonts, pictures and caches.
            if (tv) {
                measureTv(count);
                (count == 100 ? small : large) = measureTv(count);
            } else {
                measureDesktop();
                (count == 100 ? small : large) = measureDesktop();
            }
        }
        if (tv)
            report("television proxy tab: a key press to the next card", small, large, "key");
        else
            report("desktop proxy page: scrolling", small, large, "frame");
    }
    GlobalState::instance().setAppController(nullptr);
    registry.clearForTesting();
    return 0;
}
