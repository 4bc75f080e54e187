/*
 * Paints one node as a rounded card and tells the view how large a cell is. The node and its
 * latency come from the shared model by row number, and the selection from a callback asked at
 * paint time, so the delegate keeps no state per row. Painting works inwards from both edges, the
 * name taking the width left between them.
 */
#include "screens/phone/phone_node_row.h"

#include "nodes/region_table.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/latency_look.h"
#include "ui_kit/node_grid_model.h"

#include <QPainter>

namespace talv {

struct PhoneNodeRow::Sizes
{
    static constexpr double height = 140;
    static constexpr double gapBelow = 20;
    static constexpr double edge = 32;
    static constexpr double inset = 32;
    static constexpr double radius = 24;
    static constexpr double flagWidth = 72;
    static constexpr double flagHeight = 56;
    static constexpr double flagRadius = 6;
    static constexpr double flagGap = 15;
    static constexpr double nameSize = 28;
    static constexpr double signal = 26;
    static constexpr double signalGap = 10;
    static constexpr double latencySize = 24;
    static constexpr double markGap = 28;
    static constexpr double mark = 36;
};

namespace {

const QColor selectedFill(0xFE, 0xF9, 0x70);

// Draws `image` `width` wide, its left edge at `left`, centred on `middle`; the width it took.
double drawImage(QPainter &p, const AppImage &image, double left, double middle, double width)
{
    const QSizeF size = image.sizeAt(width);
    // An image without a size draws nothing and reports no width.
    if (size.isEmpty())
        return 0;
    // The pixmap is requested for the device's pixel ratio to stay sharp on dense screens; the
    // empty source rectangle means the whole pixmap.
    p.drawPixmap(QRectF(QPointF(left, middle - size.height() / 2), size),
                 image.pixmap(width, p.device()->devicePixelRatioF()), QRectF());
    return size.width();
}

} // namespace

// The model is kept by reference and must outlive the painting done with it.
PhoneNodeRow::PhoneNodeRow(const NodeGridModel &model,
                           std::function<bool(const QString &)> selected, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_selected(std::move(selected))
{
}

// Shared by paint() and PhoneNodeList::rowRect(), so the reported card matches the drawn one. A
// cell 750 wide at scale 1 holds a card from 32 to 718.
QRectF PhoneNodeRow::cardIn(const QRect &cell, const QWidget *widget)
{
    const DesignScale s = DesignScale::of(widget);
    return QRectF(cell.left() + s(Sizes::edge), cell.top(), cell.width() - 2 * s(Sizes::edge),
                  s(Sizes::height));
}

QSize PhoneNodeRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const DesignScale s = DesignScale::of(option.widget);
    // Card and gap are added before scaling, 160 units in all, so they are rounded once and not
    // separately.
    return {option.rect.width(), s.px(Sizes::height + Sizes::gapBelow)};
}

void PhoneNodeRow::paint(QPainter *p, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const NodeEntry *entry = m_model.entryAt(index.row());
    if (!entry)
        return;
    const DesignScale s = DesignScale::of(option.widget);
    const QString &name = entry->proxy.name;
    // Without a callback no row counts as selected; the search page relies on this.
    const bool selected = m_selected && m_selected(name);
    const QRectF card = cardIn(option.rect, option.widget);
    const double middle = card.center().y();

    // The painter is shared with the other rows, so its pen, brush, font and hints are put back at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);
    p->setBrush(selected ? selectedFill : QColor(Qt::white));
    p->drawRoundedRect(card, s(Sizes::radius), s(Sizes::radius));

    // From the right: the selection mark, the latency text, its signal picture.
    double right = card.right() - s(Sizes::inset);
    const AppImage mark =
        AppImage::asset(selected ? QStringLiteral("images/proxy/proxy_yixuan.png")
                                 : QStringLiteral("images/proxy/proxy_weixuan.png"));
    // `right` is moved before drawing, because drawImage() expects the left edge.
    right -= s(Sizes::mark);
    drawImage(*p, mark, right, middle, s(Sizes::mark));
    right -= s(Sizes::markGap);

    const LatencyLook look = m_model.latencyAt(index.row());
    appTextStyle({.color = look.color, .fontSize = s(Sizes::latencySize), .fontWeight = 500})
        .applyTo(*p);
    // Measured after the style is applied, since the width depends on the font now set.
    const double latencyWidth = p->fontMetrics().horizontalAdvance(look.text());
    right -= latencyWidth;
    // The extra unit of width leaves room for rounding in the measured text width.
    p->drawText(QRectF(right, card.top(), latencyWidth + 1, card.height()),
                Qt::AlignLeft | Qt::AlignVCenter, look.text());
    right -= s(Sizes::signalGap) + s(Sizes::signal);
    drawImage(*p, AppImage::asset(look.icon), right, middle, s(Sizes::signal));

    // From the left: the flag, then the name up to what the right side took.
    double left = card.left() + s(Sizes::inset);
    const QRectF flagBox(left, middle - s(Sizes::flagHeight) / 2, s(Sizes::flagWidth),
                         s(Sizes::flagHeight));
    AppImage::flag(RegionTable::flagOf(name)).drawRounded(*p, flagBox, s(Sizes::flagRadius));
    left = flagBox.right() + s(Sizes::flagGap);
    appTextStyle({.color = Qt::black, .fontSize = s(Sizes::nameSize), .fontWeight = 700})
        .applyTo(*p);
    // At scale 1 with a card from 32 to 718 and a latency text 60 wide, `right` ends at 686 - 36 -
    // 28 - 60 - 36 = 526 and `left` at 64 + 72 + 15 = 151, leaving 526 - 10 - 151 = 365 for the
    // name. A longer latency text shortens the name, which is then elided.
    const double nameWidth = right - s(Sizes::signalGap) - left;
    p->drawText(QRectF(left, card.top(), nameWidth, card.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(name, Qt::ElideRight, int(nameWidth)));
    p->restore();
}

} // namespace talv
