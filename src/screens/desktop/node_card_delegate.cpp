#include "screens/desktop/node_card_delegate.h"

#include "nodes/node_controller.h"
#include "nodes/region_table.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/latency_look.h"
#include "ui_kit/node_grid_model.h"

#include <QPainter>
#include <QPainterPath>

namespace talv {

// Design units of a node card.
struct NodeCardDelegate::Sizes
{
    static constexpr double radius = 12;
    static constexpr double inset = 24;
    static constexpr double flagWidth = 58;
    static constexpr double flagHeight = 44;
    static constexpr double flagRadius = 8;
    static constexpr double flagGap = 16;
    static constexpr double name = 16;
    static constexpr double lineGap = 6;
    static constexpr double latencyIcon = 20;
    static constexpr double latencyGap = 5;
    static constexpr double latencyText = 14;
    static constexpr double mark = 20;
};

namespace {

const QColor nodeCardFill(0x1E, 0x24, 0x33, 0xE6);

} // namespace

NodeCardDelegate::NodeCardDelegate(const NodeGridModel &model, NodeController *nodes,
                                   QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_nodes(nodes)
{
}

QSize NodeCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cardSize;
}

void NodeCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const NodeEntry *entry = m_model.entryAt(index.row());
    if (!entry)
        return;
    const DesignScale s = DesignScale::of(option.widget);
    const double dpr = p->device()->devicePixelRatioF();
    const QRectF card = QRectF(option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);
    p->setBrush(nodeCardFill);
    p->drawRoundedRect(card, s(Sizes::radius), s(Sizes::radius));

    const QString &name = entry->proxy.name;
    // The flag, scaled down with the card when the card is lower than it.
    const double flagHeight = std::min(s(Sizes::flagHeight), card.height() - 8);
    const double flagWidth = flagHeight * Sizes::flagWidth / Sizes::flagHeight;
    const QRectF flagBox(card.left() + s(Sizes::inset), card.center().y() - flagHeight / 2,
                         flagWidth, flagHeight);
    const AppImage flag = AppImage::flag(RegionTable::flagOf(name));
    if (!flag.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(flagBox, s(Sizes::flagRadius), s(Sizes::flagRadius));
        p->save();
        p->setClipPath(clip);
        p->drawImage(flagBox, flag.image());
        p->restore();
    }

    // Selection mark on the right.
    const bool selected = m_nodes && m_nodes->selectedName() == name;
    const AppImage mark = AppImage::cached(selected ? QStringLiteral("pc_proxy_selected.png")
                                                    : QStringLiteral("pc_proxy_unselected.png"));
    const QSizeF markSize = mark.sizeAt(s(Sizes::mark));
    const double markLeft = card.right() - s(Sizes::inset) - s(Sizes::mark);
    if (!markSize.isEmpty())
        p->drawPixmap(
            QRectF(QPointF(markLeft, card.center().y() - markSize.height() / 2), markSize),
            mark.pixmap(s(Sizes::mark), dpr), QRectF());

    // Name over the latency line.
    const LatencyLook look = m_model.latencyAt(index.row());
    const double textLeft = flagBox.right() + s(Sizes::flagGap);
    const double textWidth = markLeft - textLeft - s(Sizes::flagGap) / 2;
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::name), .fontWeight = 500}).applyTo(*p);
    const QFontMetricsF nameMetrics(p->font());
    QFont latencyFont =
        appTextStyle({.fontSize = s(Sizes::latencyText), .fontWeight = 400}).font(p->font());
    const QFontMetricsF latencyMetrics(latencyFont);
    const double lineHeight = std::max(latencyMetrics.height(), s(Sizes::latencyIcon) * 0.8);
    const double block = nameMetrics.height() + s(Sizes::lineGap) + lineHeight;
    const double top = card.center().y() - block / 2;
    p->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    const double lineTop = top + nameMetrics.height() + s(Sizes::lineGap);
    const AppImage icon = AppImage::cached(look.icon);
    const QSizeF iconSize = icon.sizeAt(s(Sizes::latencyIcon));
    if (!iconSize.isEmpty())
        p->drawPixmap(
            QRectF(QPointF(textLeft, lineTop + (lineHeight - iconSize.height()) / 2), iconSize),
            icon.pixmap(s(Sizes::latencyIcon), dpr), QRectF());
    p->setFont(latencyFont);
    p->setPen(look.color);
    p->drawText(QRectF(textLeft + s(Sizes::latencyIcon) + s(Sizes::latencyGap), lineTop, textWidth,
                       lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter, look.text());
    p->restore();
}

} // namespace talv
