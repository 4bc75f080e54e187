/*
 * Shows one region's nodes under a row of region chips and turns taps into calls on the
 * controllers. The selected region lives in RegionTabController and the nodes in NodeController;
 * onNodesChanged() draws from both. Region and node choices therefore change a controller first
 * and then call notifyChanged(), whose signal brings the redraw. The NodeController may not exist
 * when the tab is built, so the actions go through nodes(), which looks it up again until it is
 * found. Row taps and search picks both end in selectNamed().
 */
#include "screens/phone/phone_proxy_tab.h"

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/latency_tests.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/app_state.h"
#include "screens/phone/phone_node_list.h"
#include "screens/phone/phone_node_search_page.h"
#include "screens/phone/phone_page_ground.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/refresh_button.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/speed_test_button.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QTimer>

namespace talv {

struct PhoneProxyTab::Sizes
{
    static constexpr double headTop = 88;
    static constexpr double headHeight = 52;
    static constexpr double side = 36;
    static constexpr double titleSize = 36;
    static constexpr double icon = 40;
    static constexpr double iconGap = 28;
    static constexpr double speedTestScale = 1.3;
    static constexpr double chipsTop = 36;
    static constexpr double chipsSide = 32;
    static constexpr double chipHeight = 60;
    static constexpr double chipTextSize = 24;
    static constexpr double listGap = 35;
};

namespace {

struct ChipOf
{
    const char *label;
    double width;
};
// The position in this table is the region index given to RegionTabController, and layOut() reads
// the widths by the same index. selectNamed() relies on 0 being "全部", and the constructor's loop
// counts to 5, so reordering or adding entries touches those too.
constexpr ChipOf proxyChips[] = {
    {"全部", 96}, {"东亚", 120}, {"北美", 120}, {"欧洲", 120}, {"其他", 120}};

RegionTabController &regionTabs()
{
    return ControllerRegistry::instance().put<RegionTabController>();
}

} // namespace

PhoneProxyTab::PhoneProxyTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PhoneProxyTab"));
    PhonePageGround::attach(this, QStringLiteral("images/tongyong_top_bg.png"));
    m_title =
        new StyledText(QStringLiteral("代理"),
                       {.color = Qt::black, .fontSize = Sizes::titleSize, .fontWeight = 700}, this);
    m_search = new ImageView(AppImage::asset(QStringLiteral("images/proxy/proxy_search.png")),
                             Sizes::icon, this);
    m_search->setObjectName(QStringLiteral("phoneSearchIcon"));
    TapFilter::attach(m_search, [this] { openSearch(); });
    m_refresh = new RefreshButton(
        [this] { refreshNodes(); },
        {.iconSize = Sizes::icon,
         .icon = AppImage::asset(QStringLiteral("images/proxy/proxy_refresh.png")),
         .box = QSizeF(Sizes::icon, Sizes::icon),
         .iconOnly = true},
        this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    // The latency icon's box has room for its pulse.
    const double pulseBox = Sizes::icon * Sizes::speedTestScale;
    m_speedTest = new SpeedTestButton(
        [this] { testLatencies(); }, Sizes::speedTestScale,
        {.iconSize = Sizes::icon,
         .icon = AppImage::asset(QStringLiteral("images/proxy/proxy_light.png")),
         .box = QSizeF(pulseBox, pulseBox),
         .iconOnly = true},
        this, &Timings::phoneSpeedTestPulse);
    m_speedTest->setObjectName(QStringLiteral("speedTestButton"));

    const AppTextStyle chipText{.color = Qt::black, .fontSize = Sizes::chipTextSize};
    for (int i = 0; i < 5; ++i) {
        // The chip's own bool is ignored: onNodesChanged() sets which chip looks selected from the
        // region index. The loop index is captured by value, one per chip.
        auto *chip = new RegionChip(
            QString::fromUtf8(proxyChips[i].label), false, proxyChips[i].width,
            [this, i](bool) { selectRegion(i); },
            {.selectedTextStyle = chipText, .unselectedTextStyle = chipText}, this);
        chip->setObjectName(QStringLiteral("phoneRegionChip%1").arg(i));
        m_chips.append(chip);
    }

    m_list = new PhoneNodeList(
        [this](const QString &name) { return m_nodes && m_nodes->selectedName() == name; },
        [this](int row) {
            if (const NodeEntry *entry = m_list->model()->entryAt(row))
                selectNamed(QString(entry->proxy.name)); // the list may be refilled meanwhile
        },
        this);
    // Called for the lookup and the connection, not for the result. Both calls come last because
    // onNodesChanged() uses the chips and the list.
    nodes();
    onNodesChanged();
}

PhoneProxyTab::~PhoneProxyTab() = default;

// Connects only in the call that finds the controller, so later calls do not stack up further
// connections to changed.
NodeController *PhoneProxyTab::nodes()
{
    // The home tab registers the controller; until it has, the tab shows no nodes.
    if (!m_nodes) {
        m_nodes = ControllerRegistry::instance().find<NodeController>();
        if (m_nodes)
            connect(m_nodes, &NodeController::changed, this, [this] { onNodesChanged(); });
    }
    return m_nodes;
}

void PhoneProxyTab::onNodesChanged()
{
    const int region = regionTabs().selectedIndex();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(i == region);
    m_list->showList(m_nodes ? m_nodes->nodesOfTab(region) : nullptr);
}

// The index is stored before the notification, because onNodesChanged() reads it back. Without a
// node controller no signal comes, so the tab redraws directly.
void PhoneProxyTab::selectRegion(int index)
{
    regionTabs().setSelectedIndex(index);
    if (NodeController *controller = nodes())
        controller->notifyChanged();
    else
        onNodesChanged();
}

void PhoneProxyTab::selectNamed(const QString &name)
{
    NodeController *controller = nodes();
    if (!controller)
        return;
    // The lookup depends on the selected region. With region 2 open and a node picked in the
    // search that belongs to region 1, the first call gives -1; the tab then moves to region 0 and
    // asks again.
    int index = controller->indexOfNode(name);
    if (index == -1) {
        regionTabs().setSelectedIndex(0);
        index = controller->indexOfNode(name);
    }
    if (index == -1) {
        // The region is now 0, so the chips and the list are redrawn even though no node was
        // selected; no toast is shown.
        controller->notifyChanged();
        return;
    }
    controller->selectNode(index);
    controller->notifyChanged();
    OverlayRequests::instance().toast(QStringLiteral("已切换到") + name + QStringLiteral("节点"));
}

void PhoneProxyTab::openSearch()
{
    // The page may outlast the tab, so the callback holds a guarded pointer and does nothing once
    // the tab is gone.
    QPointer<PhoneProxyTab> self(this);
    ScreenEvents::instance().openPage(new PhoneNodeSearchPage([self](const QString &name) {
        if (self)
            self->selectNamed(name);
    }));
}

void PhoneProxyTab::refreshNodes()
{
    AppController *controller = GlobalState::instance().appController();
    if (!controller)
        return;
    QPointer<PhoneProxyTab> self(this);
    QPointer<AppController> app(controller);
    controller->refreshServiceProfile([self, app](const Result<> &status) {
        // A failed refresh has told the user itself.
        if (!status.ok() || !self)
            return;
        // A refresh that succeeds but leaves no groups is still reported as failed.
        const bool groups =
            app && app->holders().appState && !app->holders().appState->groups().isEmpty();
        OverlayRequests::instance().toast(groups ? QStringLiteral("代理列表获取成功")
                                                 : QStringLiteral("代理列表获取失败"));
        // self is also the timer's context object: if the tab is destroyed first the lambda does
        // not run, so it uses self unchecked.
        QTimer::singleShot(timings().phoneRefreshRedraw, self, [self] {
            if (NodeController *controller = self->nodes())
                controller->notifyChanged();
        });
    });
}

void PhoneProxyTab::testLatencies()
{
    if (AppController *controller = GlobalState::instance().appController())
        testMainGroupLatencyAndTell(*controller, this->nodes());
}

void PhoneProxyTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers a controller registered after the tab was built: its earlier changes were missed, so
    // finding it is followed by a fill. Later shows rely on the signal.
    if (!m_nodes && nodes())
        onNodesChanged();
}

void PhoneProxyTab::resizeEvent(QResizeEvent *)
{
    layOut();
}

void PhoneProxyTab::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double headTop = s(Sizes::headTop);
    const double headHeight = s(Sizes::headHeight);
    m_title->setGeometry(QRectF(s(Sizes::side), headTop, width() / 2.0, headHeight).toRect());

    // The icons from the right edge leftwards.
    const double middle = headTop + headHeight / 2;
    double right = width() - s(Sizes::side);
    const double pulseBox = s(Sizes::icon * Sizes::speedTestScale);
    // The pulse box is 40 * 1.3 = 52 units, centred where a 40-unit icon would sit: it runs from
    // right - 46 to right + 6, so the icon itself lines up with the side margin.
    m_speedTest->setGeometry(
        QRectF(right - (s(Sizes::icon) + pulseBox) / 2, middle - pulseBox / 2, pulseBox, pulseBox)
            .toRect());
    right -= s(Sizes::icon) + s(Sizes::iconGap);
    m_refresh->setGeometry(
        QRectF(right - s(Sizes::icon), middle - s(Sizes::icon) / 2, s(Sizes::icon), s(Sizes::icon))
            .toRect());
    right -= s(Sizes::icon) + s(Sizes::iconGap);
    m_search->setGeometry(
        QRectF(right - s(Sizes::icon), middle - s(Sizes::icon) / 2, s(Sizes::icon), s(Sizes::icon))
            .toRect());

    // The chips spread with equal room between them.
    const double chipsTop = headTop + headHeight + s(Sizes::chipsTop);
    double chipsWidth = 0;
    for (const ChipOf &chip : proxyChips)
        chipsWidth += s(chip.width);
    const double room = width() - 2 * s(Sizes::chipsSide) - chipsWidth;
    // At a design width of 750 the chips take 96 + 4 * 120 = 576, leaving 750 - 64 - 576 = 110, or
    // 27.5 for each of the 4 gaps. On a narrower tab the gap stops at 0, so the chips do not
    // overlap.
    const double between = std::max(0.0, room / (m_chips.size() - 1));
    double x = s(Sizes::chipsSide);
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setGeometry(
            QRectF(x, chipsTop, s(proxyChips[i].width), s(Sizes::chipHeight)).toRect());
        x += s(proxyChips[i].width) + between;
    }

    const double listTop = chipsTop + s(Sizes::chipHeight) + s(Sizes::listGap);
    // The list takes what is left below 88 + 52 + 36 + 60 + 35 = 271 design units.
    m_list->setGeometry(QRectF(0, listTop, width(), height() - listTop).toRect());
}

} // namespace talv
