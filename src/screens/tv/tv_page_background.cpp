#include "screens/tv/tv_page_background.h"

#include "ui_kit/app_image.h"
#include "ui_kit/design_scale.h"

#include <QPainter>

namespace talv {

namespace {

// The television design size, in design units.
constexpr double designWidth = 1280;
constexpr double designHeight = 720;

} // namespace

TvPageBackground::TvPageBackground(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    child->setParent(this);
}

QRect TvPageBackground::box() const
{
    const DesignScale s = DesignScale::of(this);
    return {0, 0, s.px(designWidth), s.px(designHeight)};
}

QSize TvPageBackground::sizeHint() const
{
    return box().size();
}

void TvPageBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(box());
}

void TvPageBackground::paintEvent(QPaintEvent *)
{
    const QRect area = box();
    const AppImage image = AppImage::asset(QString::fromLatin1(pictureName));
    // The picture's own size is the design size: at the box's scale it covers the box.
    const DesignScale s = DesignScale::of(this);
    const QSizeF size = image.sizeAt(s(designWidth));
    if (size.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize physical = (size * ratio).toSize();
    if (m_picture.isNull() || (QSizeF(m_picture.size()) != QSizeF(physical)))
        m_picture = image.pixmap(size.width(), ratio);
    QRectF at(QPointF(), size);
    at.moveCenter(QRectF(area).center());
    QPainter painter(this);
    painter.setClipRect(area);
    painter.drawPixmap(at, m_picture, QRectF(m_picture.rect()));
}

} // namespace talv
