#include "screens/desktop/desktop_dropdown_item.h"

#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace talv {

// Design units of a row.
struct DesktopDropdownItem::Sizes
{
    static constexpr double width = 160;
    static constexpr double height = 46;
    static constexpr double insetLeft = 16;
    static constexpr double insetRight = 20;
    static constexpr double text = 14;
    static constexpr double check = 16;
};

DesktopDropdownItem::DesktopDropdownItem(const QString &label, bool selected,
                                         std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_label(label), m_selected(selected), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

QSize DesktopDropdownItem::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::width), s.px(Sizes::height)};
}

void DesktopDropdownItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    const QRectF inner = QRectF(rect()).adjusted(s(Sizes::insetLeft), 0, -s(Sizes::insetRight), 0);
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::text), .fontWeight = 400}).applyTo(p);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (!m_selected)
        return;
    const AppImage check = AppImage::cached(QStringLiteral("pc_home_circle_duigou.png"));
    const QSizeF size = check.sizeAt(s(Sizes::check));
    if (size.isEmpty())
        return;
    const QRectF box(inner.right() - size.width(), inner.center().y() - size.height() / 2,
                     size.width(), size.height());
    p.drawPixmap(box, check.pixmap(s(Sizes::check), devicePixelRatioF()), QRectF());
}

void DesktopDropdownItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

} // namespace talv
