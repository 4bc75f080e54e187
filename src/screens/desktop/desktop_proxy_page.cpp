#include "screens/desktop/desktop_proxy_page.h"
#include "ui_kit/log_category.h"
#include "ui_kit/node_card_delegate.h"

#include "base/timings.h"
#include "control/account_flows.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/latency_tests.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "records/app_state.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/desktop_toast.h"
#include "ui_kit/node_grid_model.h"
#include "ui_kit/refresh_button.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/search_box.h"
#include "ui_kit/speed_test_button.h"

#include <QDebug>
#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

namespace talv {

// Design units of the page.
struct DesktopProxyPage::Sizes
{
    static constexpr double inset = 20;
    static constexpr double topGap = 24;
    static constexpr double chipWidth = 72;
    static constexpr double chipHeight = 32;
    static constexpr double chipGap = 12;
    static constexpr double chipText = 12;
    static constexpr double buttonGap = 12;
    static constexpr double buttonWidth = 72;
    static constexpr double buttonHeight = 32;
    static constexpr double buttonIcon = 14;
    static constexpr double buttonText = 12;
    static constexpr double speedTestScale = 1.3;
    static constexpr double gridGap = 24;
    static constexpr int columns = 3;
    static constexpr double cellGap = 16;
    static constexpr double cellRatio = 340.0 / 95.0;
    static constexpr double emptyPicture = 180;
    static constexpr double emptyGap = 20;
    static constexpr double emptyText = 16;
};

namespace {

struct Chip
{
    const char *label;
    int selectedWeight;
};

const Chip chips[] = {{"全部", 500}, {"东亚", 500}, {"北美", 500}, {"欧洲", 500}, {"其他", 400}};

RegionTabController &regionTabs()
{
    return ControllerRegistry::instance().put<RegionTabController>();
}

} // namespace

DesktopProxyPage::DesktopProxyPage(QWidget *parent)
    : QWidget(parent), m_nodes(ControllerRegistry::instance().find<NodeController>())
{
    setObjectName(QStringLiteral("DesktopProxyPage"));
    // A press anywhere on the page takes the focus from the search field.
    setFocusPolicy(Qt::ClickFocus);

    for (int i = 0; i < 5; ++i) {
        RegionChip::Options options{
            .selectedLook = RegionChip::Look{.fill = AppPalette::accent},
            .unselectedLook = RegionChip::Look{.fill = AppPalette::pillFill},
            .selectedTextStyle = AppTextStyle{.color = QColor(Qt::black),
                                              .fontSize = Sizes::chipText,
                                              .fontWeight = chips[i].selectedWeight},
            .unselectedTextStyle = AppTextStyle{
                .color = QColor(Qt::white), .fontSize = Sizes::chipText, .fontWeight = 300}};
        // The table gives 东亚 to 其他 a chip 96 wide in a box of 72: the box wins.
        auto *chip = new RegionChip(
            QString::fromUtf8(chips[i].label), false, Sizes::chipWidth,
            [this, i](bool) { regionFilter(i); }, options, this);
        chip->setObjectName(QStringLiteral("regionChip%1").arg(i));
        m_chips.append(chip);
    }
    m_search = new SearchBox(
        SearchBox::Look::desktop(), [this](const QString &text) { onKeyword(text); },
        [this] { onClearKeyword(); }, this);
    connect(m_search, &SearchBox::widthChanged, this, [this] { layOut(); });
    const AppTextStyle buttonText{
        .color = QColor(Qt::white), .fontSize = Sizes::buttonText, .fontWeight = 400};
    m_speedTest =
        new SpeedTestButton([this] { onSpeedTest(); }, Sizes::speedTestScale,
                            {.iconSize = Sizes::buttonIcon,
                             .textStyle = buttonText,
                             .icon = AppImage::cached(QStringLiteral("pc_proxy_lighting_icon.png")),
                             .box = QSizeF(Sizes::buttonWidth, Sizes::buttonHeight)},
                            this);
    m_speedTest->setObjectName(QStringLiteral("speedTestButton"));
    m_refresh =
        new RefreshButton([this] { onRefresh(); },
                          {.iconSize = Sizes::buttonIcon,
                           .textStyle = buttonText,
                           .icon = AppImage::cached(QStringLiteral("pc_proxy_refresh_icon.png")),
                           .box = QSizeF(Sizes::buttonWidth, Sizes::buttonHeight)},
                          this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));

    m_model = new NodeGridModel(this);
    m_delegate = new NodeCardDelegate(NodeCardDelegate::Look::desktop(), *m_model, m_nodes, this);
    m_grid = new QListView(this);
    m_grid->setObjectName(QStringLiteral("nodeGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_grid->viewport()->setAutoFillBackground(false);
    m_grid->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(m_delegate);
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const NodeEntry *entry = m_model->entryAt(index.row()))
            onSelectNode(*entry);
    });

    if (m_nodes)
        connect(m_nodes, &NodeController::changed, this, [this] { onNodesChanged(); });
    updateChips();
    setShown(m_nodes ? m_nodes->filterNodes() : nullptr);
}

DesktopProxyPage::~DesktopProxyPage() = default;

int DesktopProxyPage::shownCount() const
{
    return m_model->rowCount();
}

void DesktopProxyPage::setShown(std::shared_ptr<const QList<NodeEntry>> list)
{
    m_model->setList(std::move(list));
    const bool empty = m_model->rowCount() == 0;
    m_grid->setVisible(!empty);
    update();
}

void DesktopProxyPage::onNodesChanged()
{
    // Region lists follow the controller's reloads in place; the cards repaint.
    m_model->refresh();
    m_grid->setVisible(m_model->rowCount() > 0);
    updateChips();
    update();
}

void DesktopProxyPage::updateChips()
{
    const int selected = regionTabs().selectedIndex();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(i == selected);
}

void DesktopProxyPage::regionFilter(int tab)
{
    regionTabs().setSelectedIndex(tab);
    updateChips();
    if (!m_nodes)
        return;
    setShown(m_nodes->filterNodes());
    m_nodes->notifyChanged();
}

void DesktopProxyPage::onKeyword(const QString &keyword)
{
    regionTabs().setSelectedIndex(0);
    updateChips();
    if (!m_nodes)
        return;
    setShown(m_nodes->filterNodes(keyword));
    m_nodes->notifyChanged();
}

void DesktopProxyPage::onClearKeyword()
{
    regionFilter(0);
}

void DesktopProxyPage::onSelectNode(const NodeEntry &entry)
{
    qCDebug(uiLog).noquote() << QStringLiteral("点选的proxy的id：") + QString::number(entry.id);
    if (!m_nodes)
        return;
    // Copied: the entry lives in a list that the selection may refill.
    const QString name = entry.proxy.name;
    const int index = m_nodes->indexOfNode(name);
    if (index == -1)
        return;
    m_nodes->selectNode(index);
    m_nodes->notifyChanged();
    OverlayRequests::instance().toast(QStringLiteral("已切换到") + name + QStringLiteral("节点"));
}

void DesktopProxyPage::showResultToast(const QString &text, int look,
                                       std::chrono::milliseconds time)
{
    DesktopToast::show(look, text, time);
}

void DesktopProxyPage::onSpeedTest()
{
    AppController *controller = GlobalState::instance().appController();
    if (!controller)
        return;
    showResultToast(QStringLiteral("测速中"), 0, timings().resultToastLong);
    QPointer<NodeController> nodes = m_nodes;
    testMainGroupLatency(*controller, [nodes](const Result<> &status) {
        // A failed test leaves the loading toast to close by itself.
        if (!status.ok()) {
            qCWarning(uiLog).noquote() << "[Proxy] latency test:" << status.error().message;
            return;
        }
        showResultToast(QStringLiteral("已测速"), 1, timings().resultToastShort);
        if (nodes)
            nodes->notifyChanged();
    });
}

void DesktopProxyPage::onRefresh()
{
    if (m_refreshing)
        return;
    AppController *controller = GlobalState::instance().appController();
    if (!controller)
        return;
    m_refreshing = true;
    showResultToast(QStringLiteral("刷新中"), 0, timings().resultToastLong);
    QPointer<DesktopProxyPage> self(this);
    QPointer<AppController> app(controller);
    const auto report = [self, app](const Result<> &status) {
        const bool groups = status.ok() && app && app->holders().appState &&
                            !app->holders().appState->groups().isEmpty();
        showResultToast(groups ? QStringLiteral("已刷新") : QStringLiteral("刷新失败"),
                        groups ? 1 : 2, timings().resultToastShort);
        if (self)
            self->m_refreshing = false;
    };
    // A plan that could not be loaded is asked for first: once it comes, the account services
    // fetch the subscription as after sign-in, and that is the refresh.
    if (AccountState::instance().planLoadFailed()) {
        retryFailedPlanLoad(ApiClient::instance(), [report](bool known) {
            report(known ? succeeded() : failed(QStringLiteral("the plan could not be loaded")));
        });
        return;
    }
    controller->refreshServiceProfile(report);
}

void DesktopProxyPage::updateGridCell()
{
    const DesignScale s = DesignScale::of(this);
    // The view is one gap wider than the grid: each cell carries half a gap on either side.
    const int viewport = m_grid->viewport()->width();
    // The list wraps a row whose cells reach the viewport's last pixel: keep one pixel free.
    const int cellWidth = (viewport - 1) / Sizes::columns;
    const int cardWidth = cellWidth - s.px(Sizes::cellGap);
    const int cardHeight = int(cardWidth / Sizes::cellRatio);
    if (cardWidth <= 0)
        return;
    m_delegate->setCardSize(QSize(cardWidth, cardHeight));
    m_grid->setGridSize(QSize(cellWidth, cardHeight + s.px(Sizes::cellGap)));
}

bool DesktopProxyPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        updateGridCell();
    return QWidget::eventFilter(watched, event);
}

void DesktopProxyPage::resizeEvent(QResizeEvent *)
{
    layOut();
}

void DesktopProxyPage::layOut()
{
    const DesignScale s = DesignScale::of(this);
    const double left = s(Sizes::inset);
    const double right = width() - s(Sizes::inset);
    const double top = s(Sizes::topGap);
    const double rowHeight = s(Sizes::chipHeight);
    double x = left;
    for (RegionChip *chip : std::as_const(m_chips)) {
        chip->setGeometry(QRectF(x, top, s(Sizes::chipWidth), rowHeight).toRect());
        x += s(Sizes::chipWidth) + s(Sizes::chipGap);
    }
    double r = right - s(Sizes::buttonWidth);
    m_refresh->setGeometry(QRectF(r, top, s(Sizes::buttonWidth), rowHeight).toRect());
    r -= s(Sizes::buttonGap) + s(Sizes::buttonWidth);
    m_speedTest->setGeometry(QRectF(r, top, s(Sizes::buttonWidth), rowHeight).toRect());
    r -= s(Sizes::buttonGap) + s(m_search->designWidth());
    m_search->setGeometry(QRectF(r, top, s(m_search->designWidth()), rowHeight).toRect());

    const double gridTop = top + rowHeight + s(Sizes::gridGap);
    const double half = s(Sizes::cellGap) / 2;
    m_grid->setGeometry(
        QRectF(left - half, gridTop, right - left + 2 * half, height() - gridTop).toRect());
    updateGridCell();
}

void DesktopProxyPage::paintEvent(QPaintEvent *)
{
    if (m_model->rowCount() > 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const AppImage picture = AppImage::cached(QStringLiteral("pc_proxy_nocontent.png"));
    const QSizeF size = picture.sizeAt(s(Sizes::emptyPicture));
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::emptyText), .fontWeight = 400})
        .applyTo(p);
    const double textHeight = QFontMetricsF(p.font()).height();
    const double areaTop = s(Sizes::topGap) + s(Sizes::chipHeight) + s(Sizes::gridGap);
    const double block = size.height() + s(Sizes::emptyGap) + textHeight;
    const double top = areaTop + (height() - areaTop - block) / 2;
    if (!size.isEmpty())
        p.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, top), size),
                     picture.pixmap(s(Sizes::emptyPicture), devicePixelRatioF()), QRectF());
    p.drawText(QRectF(0, top + size.height() + s(Sizes::emptyGap), width(), textHeight),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("暂无结果"));
}

} // namespace talv
