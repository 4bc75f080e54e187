/*
 * Lays a list view and a "no result" panel over the same area and shows one of the two, depending
 * on the model's row count. Lists enter through showList(), the model feeds them to the view, and
 * PhoneNodeRow paints the rows. A click on a row goes out through the pick callback as a row
 * number.
 */
#include "screens/phone/phone_node_list.h"

#include "screens/phone/phone_node_row.h"
#include "ui_kit/image_view.h"
#include "ui_kit/plain_list_view.h"
#include "ui_kit/styled_text.h"

#include <QListView>
#include <QVBoxLayout>

namespace talv {

namespace {

constexpr double noResultPicture = 300;
constexpr double noResultTextSize = 28;
const QColor noResultText(0x99, 0x99, 0x99);

} // namespace

PhoneNodeList::PhoneNodeList(std::function<bool(const QString &)> selected,
                             std::function<void(int row)> onPick, QWidget *parent)
    : QWidget(parent), m_model(new NodeGridModel(this)), m_view(new QListView(this)),
      m_row(new PhoneNodeRow(*m_model, std::move(selected), this)), m_none(new QWidget(this)),
      m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("phoneNodeList"));
    m_model->setLatencyForm(LatencyLook::Form::phoneRow);
    m_view->setObjectName(QStringLiteral("phoneNodeRows"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_row);
    makePlainListView(m_view);
    // Lets the view measure one row and reuse the size, which holds because the delegate gives
    // rows the same height.
    m_view->setUniformItemSizes(true);
    m_view->setFocusPolicy(Qt::NoFocus);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (m_onPick)
            m_onPick(index.row());
    });
    // Covers resets made through model() directly, without showList().
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showRowsOrNone(); });

    auto *column = new QVBoxLayout(m_none);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(
        new ImageView(AppImage::asset(QStringLiteral("images/proxy/proxy_no_content.png")),
                      noResultPicture),
        0, Qt::AlignHCenter);
    auto *text = new StyledText(QStringLiteral("暂无结果"),
                                {.color = noResultText, .fontSize = noResultTextSize});
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    showRowsOrNone();
}

void PhoneNodeList::showList(const NodeGridModel::List &list)
{
    // A list other than the one held replaces it; the one already held is refreshed in place, the
    // path for changed latencies.
    if (m_model->list() != list)
        m_model->setList(list);
    else
        m_model->refresh();
    showRowsOrNone();
}

bool PhoneNodeList::showsNoResult() const
{
    // Asks for the explicit hidden flag rather than isVisible(), which would be false until the
    // window is on screen.
    return !m_none->isHidden();
}

QRect PhoneNodeList::rowRect(int row) const
{
    const QRect cell = m_view->visualRect(m_model->index(row, 0));
    if (cell.isEmpty() || showsNoResult())
        return {};
    const QRect card = PhoneNodeRow::cardIn(cell, m_view).toRect();
    // Moves the card from viewport to list coordinates and cuts it at the list's edges: a card 140
    // high that starts 40 above the top comes back 100 high.
    return QRect(m_view->viewport()->mapTo(this, card.topLeft()), card.size()).intersected(rect());
}

void PhoneNodeList::resizeEvent(QResizeEvent *)
{
    m_view->setGeometry(rect());
    m_none->setGeometry(rect());
    // Rows follow the width and the scale: let the view ask their size again.
    m_view->doItemsLayout();
}

void PhoneNodeList::showRowsOrNone()
{
    const bool none = m_model->rowCount() == 0;
    m_none->setVisible(none);
    m_view->setVisible(!none);
}

} // namespace talv
