#include "ui_kit/region_chip.h"

#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace talv {

RegionChip::RegionChip(const QString &label, bool selected, double designWidth,
                       std::function<void(bool)> onTap, const Options &options, QWidget *parent)
    : QWidget(parent), m_label(label), m_selected(selected), m_designWidth(designWidth),
      m_onTap(std::move(onTap)), m_options(options)
{
    setObjectName(QStringLiteral("RegionChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void RegionChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

RegionChip::Look RegionChip::currentLook() const
{
    if (m_selected)
        return m_options.selectedLook.value_or(Look{AppPalette::accent});
    if (m_hovered)
        return Look{QColor(0x4B, 0x52, 0x61)};
    return m_options.unselectedLook.value_or(Look{QColor(Qt::white)});
}

QSize RegionChip::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(m_designWidth), s.px(60)};
}

void RegionChip::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = s(look.borderWidth);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const qreal radius = qMin(s(look.radius), box.height() / 2);
    painter.setPen(look.borderWidth > 0 ? QPen(look.border, border) : Qt::NoPen);
    if (look.borderWidth == 0 && look.border != Qt::transparent)
        painter.setPen(QPen(look.border, 0));
    if (look.fillEnd) {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, look.fill);
        gradient.setColorAt(1, *look.fillEnd);
        painter.setBrush(gradient);
    } else {
        painter.setBrush(look.fill);
    }
    painter.drawRoundedRect(box, radius, radius);

    const std::optional<AppTextStyle> &style =
        m_selected ? m_options.selectedTextStyle : m_options.unselectedTextStyle;
    painter.setPen(palette().color(QPalette::WindowText));
    if (style) {
        AppTextStyle scaled = *style;
        if (scaled.fontSize)
            scaled.fontSize = s(*scaled.fontSize);
        scaled.applyTo(painter);
    }
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

void RegionChip::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void RegionChip::enterEvent(QEnterEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        setHovered(true);
}

void RegionChip::leaveEvent(QEvent *)
{
    setHovered(false);
}

void RegionChip::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        setHovered(true);
}

void RegionChip::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void RegionChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap(!m_selected);
}

} // namespace talv
