#include "ui_kit/image_view.h"

#include "ui_kit/design_scale.h"

#include <QPainter>

namespace talv {

ImageView::ImageView(const AppImage &image, double designWidth, QWidget *parent)
    : QWidget(parent), m_image(image), m_designWidth(designWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageView::setImage(const AppImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void ImageView::setTransform(double degrees, double scale)
{
    m_degrees = degrees;
    m_scale = scale;
    update();
}

QSize ImageView::sizeHint() const
{
    const QSizeF size = m_image.sizeAt(DesignScale::of(this)(m_designWidth));
    return size.isEmpty() ? QSize(0, 0) : size.toSize(); // a missing picture takes no room
}

void ImageView::paintEvent(QPaintEvent *)
{
    const double width = DesignScale::of(this)(m_designWidth);
    const QSizeF size = m_image.sizeAt(width);
    if (size.isEmpty())
        return;
    const QPixmap pixmap = m_image.pixmap(width * qMax(1.0, m_scale), devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_degrees);
    painter.scale(m_scale / qMax(1.0, m_scale), m_scale / qMax(1.0, m_scale));
    const QSizeF drawn = size * qMax(1.0, m_scale);
    painter.drawPixmap(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), pixmap,
                       pixmap.rect());
}

ImageView *cachedImage(const QString &name, double designWidth, QWidget *parent)
{
    return new ImageView(AppImage::cached(name), designWidth, parent);
}

} // namespace talv
