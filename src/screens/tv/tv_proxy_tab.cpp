#include "screens/tv/tv_proxy_tab.h"

#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/latency_tests.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/app_state.h"
#include "screens/tv/tv_node_grid.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_view.h"
#include "ui_kit/node_grid_model.h"
#include "ui_kit/refresh_button.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/speed_test_button.h"
#include "ui_kit/styled_text.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace talv {

struct TvProxyTab::Sizes
{
    static constexpr double inset = 48;
    static constexpr double rowTop = 5;
    static constexpr double chipBox = 136;
    static constexpr double chipStep = 152;
    static constexpr double chipHeight = 44;
    static constexpr double buttonWidth = 116;
    static constexpr double speedTestRight = 132;
    static constexpr double speedTestScale = 1.3;
    static constexpr double rowHeight = 50;
    static constexpr double gridGap = 32;
    static constexpr double topGap = 23;
    static constexpr double topWidth = 158;
    static constexpr double topHeight = 44;
    static constexpr double bottomGap = 30;
    // Logical pixels the grid is scrolled before the pill shows.
    static constexpr int topButtonOffset = 500;
};

namespace {

const char *const proxyChipLabels[] = {"全部", "东亚", "北美", "欧洲", "其他"};

RegionTabController &proxyRegionTabs()
{
    return ControllerRegistry::instance().put<RegionTabController>();
}

} // namespace

TvProxyTab::TvProxyTab(QWidget *parent)
    : QWidget(parent), m_nodes(ControllerRegistry::instance().find<NodeController>())
{
    setObjectName(QStringLiteral("TvProxyTab"));
    for (int i = 0; i < 5; ++i) {
        RegionChip::Options options{
            .selectedLook = RegionChip::Look{.fill = AppPalette::goldStart},
            .unselectedLook = RegionChip::Look{.fill = QColor(0x32, 0x3A, 0x4B, 0xB3)},
            .selectedTextStyle = AppTextStyle{.color = QColor(Qt::black), .fontSize = 20},
            .unselectedTextStyle =
                AppTextStyle{.color = AppPalette::dimmedText, .fontSize = 20, .fontWeight = 300}};
        auto *chip = new RegionChip(
            QString::fromUtf8(proxyChipLabels[i]), false, i == 0 ? 136 : 96,
            [this, i](bool) { selectRegion(i); }, options);
        auto *button = new FocusButton(
            chip, [this, i](QKeyEvent *) { selectRegion(i); },
            {.borderRadius = 100, .spacing = QMarginsF(0, 0, 0, 0)}, this);
        button->setObjectName(QStringLiteral("tvRegionChip%1").arg(i));
        m_chips.append(button);
        m_regionChips.append(chip);
    }
    m_speedTest = new SpeedTestButton([this] { onSpeedTest(); }, Sizes::speedTestScale, {}, this);
    m_speedTest->setObjectName(QStringLiteral("speedTestButton"));
    m_refresh = new RefreshButton([this] { refreshNodes(); }, {}, this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));

    m_grid = new TvNodeGrid(
        m_nodes, [this](int row) { onNodeSelected(row); }, this);
    connect(m_grid->view()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int offset) { onScroll(offset); });

    // The pill runs on the select key only.
    auto *pill = new Card(Card::Look{.fill = QColor(0x30, 0xD1, 0x58), .radius = 66});
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(
        new ImageView(AppImage::asset(QStringLiteral("images/tv/tv_proxy_top_arrow.png")), 24));
    row->addSpacing(6);
    row->addWidget(
        new StyledText(QStringLiteral("返回顶部"), {.color = QColor(Qt::black), .fontSize = 20}));
    row->addStretch(1);
    m_top = new FocusButton(
        pill, [this](QKeyEvent *) { scrollToTop(); },
        {.borderRadius = 66, .spacing = QMarginsF(0, 0, 0, 0)}, this);
    m_top->setObjectName(QStringLiteral("tvTopButton"));
    m_top->hide();

    if (m_nodes)
        connect(m_nodes, &NodeController::changed, this, [this] { onNodesChanged(); });
    onNodesChanged();
}

TvProxyTab::~TvProxyTab() = default;

int TvProxyTab::shownCount() const
{
    return m_grid->model()->rowCount();
}

void TvProxyTab::onNodesChanged()
{
    const int region = proxyRegionTabs().selectedIndex();
    for (int i = 0; i < m_regionChips.size(); ++i)
        m_regionChips.at(i)->setSelected(i == region);
    NodeGridModel *model = m_grid->model();
    const NodeGridModel::List list = m_nodes ? m_nodes->nodesOfTab(region) : nullptr;
    if (model->list() != list)
        model->setList(list);
    else
        model->refresh();
}

void TvProxyTab::selectRegion(int index)
{
    proxyRegionTabs().setSelectedIndex(index);
    if (m_nodes)
        m_nodes->notifyChanged();
    else
        onNodesChanged();
}

void TvProxyTab::onNodeSelected(int row)
{
    const NodeEntry *entry = m_grid->model()->entryAt(row);
    if (!m_nodes || !entry)
        return;
    // Copied: the entry lives in a list that the selection may refill.
    const QString name = entry->proxy.name;
    const int index = m_nodes->indexOfNode(name);
    if (index == -1)
        return;
    m_nodes->selectNode(index);
    m_nodes->notifyChanged();
    OverlayRequests::instance().toast(QStringLiteral("已切换到") + name + QStringLiteral("节点"));
}

void TvProxyTab::onSpeedTest()
{
    if (AppController *controller = GlobalState::instance().appController())
        testMainGroupLatencyAndTell(*controller, m_nodes);
}

void TvProxyTab::refreshNodes()
{
    if (m_refreshing)
        return;
    AppController *controller = GlobalState::instance().appController();
    if (!controller)
        return;
    m_refreshing = true;
    QPointer<TvProxyTab> self(this);
    QPointer<AppController> app(controller);
    QPointer<NodeController> nodes = m_nodes;
    controller->refreshServiceProfile([self, app, nodes](const Result<> &status) {
        if (self)
            self->m_refreshing = false;
        // A failed refresh has told the user itself.
        if (!status.ok())
            return;
        const bool groups =
            app && app->holders().appState && !app->holders().appState->groups().isEmpty();
        OverlayRequests::instance().toast(groups ? QStringLiteral("代理列表获取成功")
                                                 : QStringLiteral("代理列表获取失败"));
        if (nodes)
            nodes->notifyChanged();
    });
}

void TvProxyTab::onScroll(int offset)
{
    const bool show = offset >= Sizes::topButtonOffset;
    if (show == m_top->isVisible())
        return;
    if (!show && m_top->hasFocus())
        m_grid->setFocus(Qt::OtherFocusReason);
    m_top->setVisible(show);
    layOut();
}

void TvProxyTab::scrollToTop()
{
    QScrollBar *bar = m_grid->view()->verticalScrollBar();
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(500);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(bar->value());
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TvProxyTab::resizeEvent(QResizeEvent *)
{
    layOut();
}

void TvProxyTab::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double left = s(Sizes::inset);
    const double right = width() - s(Sizes::inset);
    const double top = s(Sizes::rowTop);
    for (int i = 0; i < m_chips.size(); ++i) {
        const double chipWidth = i == 0 ? 136 : 96;
        m_chips.at(i)->setGeometry(
            QRectF(left + s(i * Sizes::chipStep), top, s(chipWidth), s(Sizes::chipHeight))
                .toRect());
    }
    m_speedTest->setGeometry(QRectF(right - s(Sizes::speedTestRight) - s(Sizes::buttonWidth), top,
                                    s(Sizes::buttonWidth), s(Sizes::chipHeight))
                                 .toRect());
    m_refresh->setGeometry(
        QRectF(right - s(Sizes::buttonWidth), top, s(Sizes::buttonWidth), s(Sizes::chipHeight))
            .toRect());
    const double gridTop = s(Sizes::rowHeight) + s(Sizes::gridGap);
    double gridBottom = height();
    if (m_top->isVisible()) {
        const double pillTop = height() - s(Sizes::bottomGap) - s(Sizes::topHeight);
        m_top->setGeometry(QRectF((width() - s(Sizes::topWidth)) / 2, pillTop, s(Sizes::topWidth),
                                  s(Sizes::topHeight))
                               .toRect());
        gridBottom = pillTop - s(Sizes::topGap);
    }
    // The cards' half gaps lie inside the grid's box.
    const double half = s(12);
    m_grid->setGeometry(
        QRectF(left - half, gridTop - half, right - left + 2 * half, gridBottom - gridTop + half)
            .toRect());
}

} // namespace talv
