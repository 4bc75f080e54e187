#include "ui_kit/image_view.h"

#include "ui_kit/design_scale.h"

#include <QPainter>

#include <algorithm>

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

void ImageView::setFallback(Fallback fallback)
{
    m_fallback = fallback;
    updateGeometry();
    update();
}

bool ImageView::showsFallback() const
{
    return m_fallback != Fallback::none && m_image.isNull();
}

void ImageView::setTransform(double degrees, double scale)
{
    m_degrees = degrees;
    m_scale = scale;
    update();
}

QSize ImageView::sizeHint() const
{
    const double width = DesignScale::of(this)(m_designWidth);
    const QSizeF size = m_image.sizeAt(width);
    if (!size.isEmpty())
        return size.toSize();
    // A missing picture takes no room, unless a glyph stands in for it.
    const int side = qRound(width);
    return m_fallback == Fallback::none ? QSize(0, 0) : QSize(side, side);
}

namespace {

// The stand-in of a missing picture, in light strokes within `box`.
void drawFallback(QPainter &painter, ImageView::Fallback fallback, const QRectF &box)
{
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QRectF inner = square.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25);
    QPen pen(QColor(0xFF, 0xFF, 0xFF, 0xCC));
    pen.setWidthF(std::max(1.0, side / 12));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (fallback) {
    case ImageView::Fallback::none:
        return;
    case ImageView::Fallback::close:
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
        return;
    case ImageView::Fallback::minimise:
        painter.drawLine(QPointF(inner.left(), inner.center().y()),
                         QPointF(inner.right(), inner.center().y()));
        return;
    case ImageView::Fallback::switcher: {
        painter.drawRect(inner);
        const double mark = inner.width() / 3;
        painter.drawRect(QRectF(inner.topLeft(), QSizeF(mark, mark)));
        painter.drawRect(QRectF(inner.bottomRight() - QPointF(mark, mark), QSizeF(mark, mark)));
        return;
    }
    }
}

} // namespace

void ImageView::paintEvent(QPaintEvent *)
{
    if (showsFallback()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        drawFallback(painter, m_fallback, QRectF(rect()));
        return;
    }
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
