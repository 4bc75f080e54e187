#include "screens/desktop/desktop_tab_item.h"

#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace talv {

// Design units of a tab entry.
struct DesktopTabItem::Sizes
{
    static constexpr double width = 94;
    static constexpr double height = 36;
    static constexpr double leading = 18;
    static constexpr double icon = 22;
    static constexpr double iconGap = 8;
    static constexpr double text = 14;
    static constexpr int textWeight = 500;
    static constexpr double radius = 8;
};

DesktopTabItem::DesktopTabItem(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setCursor(Qt::PointingHandCursor);
}

void DesktopTabItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QString DesktopTabItem::currentIcon() const
{
    return m_selected ? m_options.selectedIcon : m_options.icon;
}

QSize DesktopTabItem::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return {s.px(Sizes::width), s.px(Sizes::height)};
}

void DesktopTabItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const DesignScale s = DesignScale::of(this);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 51));
        p.drawRoundedRect(QRectF(rect()), s(Sizes::radius), s(Sizes::radius));
    }
    double x = s(Sizes::leading);
    const AppImage icon = AppImage::cached(currentIcon());
    const QSizeF iconSize = icon.sizeAt(s(Sizes::icon));
    if (!iconSize.isEmpty())
        p.drawPixmap(QRectF(QPointF(x, (height() - iconSize.height()) / 2), iconSize),
                     icon.pixmap(s(Sizes::icon), devicePixelRatioF()), QRectF());
    x += s(Sizes::icon) + s(Sizes::iconGap);
    appTextStyle({.color = Qt::white, .fontSize = s(Sizes::text), .fontWeight = Sizes::textWeight})
        .applyTo(p);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_options.label);
}

void DesktopTabItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_options.onTap)
        m_options.onTap();
}

} // namespace talv
