/*
 * Draws the cards of a node grid straight from the model: each paint() looks up the row's entry,
 * fills a rounded card, then places the flag at the left, the selection mark at the right and the
 * name over the latency line in the room between them. A Look supplies the sizes and pictures, so
 * desktop and television share one drawing path. The owner feeds in the card size and the focus
 * state, and neither setter asks the view to repaint.
 */
#include "ui_kit/node_card_delegate.h"

#include "nodes/node_controller.h"
#include "nodes/region_table.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/node_grid_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace talv {

namespace {

const QColor nodeCardFill(0x1E, 0x24, 0x33, 0xE6);

} // namespace

NodeCardDelegate::Look NodeCardDelegate::Look::desktop()
{
    return {.selectedMark = QStringLiteral("pc_proxy_selected.png"),
            .unselectedMark = QStringLiteral("pc_proxy_unselected.png"),
            .desktopPictures = true};
}

NodeCardDelegate::Look NodeCardDelegate::Look::tv()
{
    // The glow's widest stroke is 6 pixels and centred on the card's edge, so 3 of them fall in
    // this margin.
    return {.margin = 12,
            .nameSize = 24,
            .nameWeight = 400,
            .latencyIcon = 29,
            .latencyText = 20,
            .mark = 32,
            .selectedMark = QStringLiteral("images/tv/tv_proxy_selected.png"),
            .unselectedMark = QStringLiteral("images/tv/tv_proxy_unselected.png"),
            .focusGlow = true};
}

// The model is kept by reference and must outlive the delegate; the controller may go first, and
// then the cards are drawn unselected.
NodeCardDelegate::NodeCardDelegate(const Look &look, const NodeGridModel &model,
                                   NodeController *nodes, QObject *parent)
    : QStyledItemDelegate(parent), m_look(look), m_model(model), m_nodes(nodes)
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
    // Null when the shared list has shrunk and the model was not refreshed yet: the cell stays
    // blank for that paint.
    if (!entry)
        return;
    const Look &look = m_look;
    const auto picture = [&look](const QString &name) {
        return look.desktopPictures ? AppImage::cached(name) : AppImage::asset(name);
    };
    const DesignScale s = DesignScale::of(option.widget);
    const double dpr = p->device()->devicePixelRatioF();
    const double margin = s(look.margin);
    const QRectF card = QRectF(option.rect).adjusted(margin, margin, -margin, -margin);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);
    p->setBrush(nodeCardFill);
    p->drawRoundedRect(card, s(look.radius), s(look.radius));

    const QString &name = entry->proxy.name;
    // The flag, scaled down with the card when the card is lower than it.
    const double flagHeight = std::min(s(look.flagHeight), card.height() - 8);
    // Follows the height to keep the flag's shape: at scale 1 a card 41 high leaves 33 for the
    // flag, which gives 33 * 58 / 44 = 43.5.
    const double flagWidth = flagHeight * look.flagWidth / look.flagHeight;
    const QRectF flagBox(card.left() + s(look.inset), card.center().y() - flagHeight / 2, flagWidth,
                         flagHeight);
    const AppImage flag = AppImage::flag(RegionTable::flagOf(name));
    // The flag's room is kept even when there is no picture, so the names line up.
    if (!flag.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(flagBox, s(look.flagRadius), s(look.flagRadius));
        // An inner save, so that the rounded clip ends with the flag.
        p->save();
        p->setClipPath(clip);
        p->drawImage(flagBox, flag.image());
        p->restore();
    }

    // Selection mark on the right.
    const bool selected = m_nodes && m_nodes->selectedName() == name;
    const AppImage mark = picture(selected ? look.selectedMark : look.unselectedMark);
    const QSizeF markSize = mark.sizeAt(s(look.mark));
    // Measured from the nominal size, not the picture's, so the text keeps its width whichever
    // mark is drawn.
    const double markLeft = card.right() - s(look.inset) - s(look.mark);
    if (!markSize.isEmpty())
        p->drawPixmap(
            QRectF(QPointF(markLeft, card.center().y() - markSize.height() / 2), markSize),
            mark.pixmap(s(look.mark), dpr), QRectF());

    // Name over the latency line: the value measured, a failed test as a time-out.
    const LatencyLook latency = m_model.latencyAt(index.row());
    const double textLeft = flagBox.right() + s(look.flagGap);
    const double textWidth = markLeft - textLeft - s(look.flagGap) / 2;
    appTextStyle({.color = Qt::white, .fontSize = s(look.nameSize), .fontWeight = look.nameWeight})
        .applyTo(*p);
    // Taken after the name's style is on the painter, since the lines are measured with it.
    const QFontMetricsF nameMetrics(p->font());
    QFont latencyFont =
        appTextStyle({.fontSize = s(look.latencyText), .fontWeight = 400}).font(p->font());
    const QFontMetricsF latencyMetrics(latencyFont);
    // An icon counts with 0.8 of its size: the television's 29 adds 23.2, and the picture may
    // reach a little past the line.
    const double lineHeight = std::max(latencyMetrics.height(), s(look.latencyIcon) * 0.8);
    const double block = nameMetrics.height() + s(look.lineGap) + lineHeight;
    const double top = card.center().y() - block / 2;
    p->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    const double lineTop = top + nameMetrics.height() + s(look.lineGap);
    const AppImage icon = picture(latency.icon);
    const QSizeF iconSize = icon.sizeAt(s(look.latencyIcon));
    if (!iconSize.isEmpty())
        p->drawPixmap(
            QRectF(QPointF(textLeft, lineTop + (lineHeight - iconSize.height()) / 2), iconSize),
            icon.pixmap(s(look.latencyIcon), dpr), QRectF());
    p->setFont(latencyFont);
    p->setPen(latency.color);
    p->drawText(
        QRectF(textLeft + s(look.latencyIcon) + s(look.latencyGap), lineTop, textWidth, lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter, latency.text());

    // The glow of the focused card, as the focus buttons draw theirs.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (look.focusGlow && m_focused && view && view->currentIndex() == index) {
        QColor shadow = AppPalette::loginAccent;
        for (int i = 3; i >= 1; --i) {
            // From the outside in: widths 6, 4, 2 with opacities 0.175, 0.35, 0.525, so the glow
            // thickens towards the edge.
            shadow.setAlphaF(0.7 * (4 - i) / 4.0);
            p->setPen(QPen(shadow, 2.0 * i));
            // Without this the card's fill would be painted again over the content.
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(card, s(look.radius), s(look.radius));
        }
        p->setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xE6), 0));
        p->drawRoundedRect(card, s(look.radius), s(look.radius));
    }
    p->restore();
}

} // namespace talv
