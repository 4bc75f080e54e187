#include "screens/desktop/desktop_background.h"

#include "ui_kit/image_cache.h"

#include <QPainter>

namespace talv {

DesktopBackground::DesktopBackground(QWidget *parent)
    : QWidget(parent), m_picture(ImageCache::instance().image(QString::fromLatin1(pictureName)))
{
}

void DesktopBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), QColor(0x11, 0x15, 0x1F));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_picture);
}

} // namespace talv
