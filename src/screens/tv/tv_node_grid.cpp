#include "screens/tv/tv_node_grid.h"

#include "ui_kit/design_scale.h"
#include "ui_kit/node_card_delegate.h"
#include "ui_kit/node_grid_model.h"

#include <QListView>

namespace talv {

namespace {

constexpr int columns = 3;
// Design units: the room between cards and a card's width-to-height ratio.
constexpr double cellGap = 24;
constexpr double cellRatio = 379.0 / 104.0;

} // namespace

TvNodeGrid::TvNodeGrid(NodeController *nodes, std::function<void(int row)> onPick, QWidget *parent)
    : FocusButton(new QListView, {},
                  {.borderRadius = 0, .spacing = QMarginsF(0, 0, 0, 0), .ring = false}, parent),
      m_model(new NodeGridModel(this)), m_view(static_cast<QListView *>(child())),
      m_delegate(new NodeCardDelegate(NodeCardDelegate::Look::tv(), *m_model, nodes, this)),
      m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("tvNodeGrid"));
    m_model->setLatencyForm(LatencyLook::Form::tv);
    m_view->setObjectName(QStringLiteral("nodeGrid"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->viewport()->installEventFilter(this);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_view->setCurrentIndex(index);
        if (m_onPick)
            m_onPick(index.row());
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0 && !m_view->currentIndex().isValid())
            m_view->setCurrentIndex(m_model->index(0, 0));
        takeFocusWhileFilled();
    });
    takeFocusWhileFilled();
}

void TvNodeGrid::takeFocusWhileFilled()
{
    // The focus shows on a card: a grid without any takes none.
    setFocusPolicy(m_model->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
}

int TvNodeGrid::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && current.row() < m_model->rowCount())
        return current.row();
    return m_model->rowCount() > 0 ? 0 : -1;
}

void TvNodeGrid::keyPressEvent(QKeyEvent *event)
{
    const int count = m_model->rowCount();
    const int row = currentRow();
    if (isSelect(*event)) {
        if (!event->isAutoRepeat() && row >= 0 && m_onPick)
            m_onPick(row);
        event->accept();
        return;
    }
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        next = row % columns > 0 ? row - 1 : -1;
        break;
    case Qt::Key_Right:
        next = row % columns < columns - 1 && row + 1 < count ? row + 1 : -1;
        break;
    case Qt::Key_Up:
        next = row - columns;
        break;
    case Qt::Key_Down:
        // Into a shorter last line: its last card, the nearest one down there.
        if (row + columns < count)
            next = row + columns;
        else if (row / columns < (count - 1) / columns)
            next = count - 1;
        break;
    default:
        break;
    }
    if (row >= 0 && next >= 0) {
        const QModelIndex index = m_model->index(next, 0);
        // The view repaints the two cards whose glow moved (and what scrolling shows).
        m_view->setCurrentIndex(index);
        m_view->scrollTo(index);
        event->accept();
        return;
    }
    // At the grid's edge the focus leaves it for the nearest control in that direction.
    FocusButton::keyPressEvent(event);
}

void TvNodeGrid::focusInEvent(QFocusEvent *event)
{
    m_delegate->setFocused(true);
    if (!m_view->currentIndex().isValid() && m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
    m_view->viewport()->update();
    FocusButton::focusInEvent(event);
}

void TvNodeGrid::focusOutEvent(QFocusEvent *event)
{
    m_delegate->setFocused(false);
    m_view->viewport()->update();
    FocusButton::focusOutEvent(event);
}

bool TvNodeGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        updateCell();
    return FocusButton::eventFilter(watched, event);
}

void TvNodeGrid::updateCell()
{
    const DesignScale s = DesignScale::of(this);
    const int viewport = m_view->viewport()->width();
    // The list wraps a row whose cells reach the viewport's last pixel: keep one pixel free.
    const int cellWidth = (viewport - 1) / columns;
    const int cardWidth = cellWidth - s.px(cellGap);
    if (cardWidth <= 0)
        return;
    const int cardHeight = int(cardWidth / cellRatio);
    m_delegate->setCardSize(QSize(cellWidth, cardHeight + s.px(cellGap)));
    m_view->setGridSize(QSize(cellWidth, cardHeight + s.px(cellGap)));
}

} // namespace talv
