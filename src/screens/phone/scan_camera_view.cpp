#include "screens/phone/scan_camera_view.h"

#include "platform/code_scanner.h"
#include "platform/scan_window.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/scanner_overlay_painter.h"

#include <QImage>
#include <QPainter>

namespace talv {

ScanCameraView::ScanCameraView(CodeScanner &scanner, QWidget *parent)
    : QWidget(parent), m_scanner(&scanner), m_hasCamera(scanner.hasFrames())
{
    setObjectName(QStringLiteral("scanCameraView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The picture is made when the view is painted; the codes are read by the scanner's own
    // thread, never here.
    connect(&scanner, &CodeScanner::frameChanged, this, qOverload<>(&QWidget::update));
}

QRectF ScanCameraView::scanWindow() const
{
    return ScanWindow::forScreen(size());
}

QString ScanCameraView::noCameraText()
{
    return QStringLiteral("未找到可用的摄像头");
}

void ScanCameraView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scanner)
        m_scanner->setScanWindow(scanWindow(), size());
}

void ScanCameraView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    const QRectF window = scanWindow();
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage picture = m_scanner ? qvariant_cast<QImage>(m_scanner->frame()) : QImage();
        if (!picture.isNull()) {
            // Covering: scaled by the larger ratio, centred, the overflow cut off.
            const QSizeF covered =
                QSizeF(picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(
                QRectF(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2),
                       covered),
                picture);
        }
        ScannerOverlayPainter(window).paint(painter, size());
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPointF(0, 0), layer);
    if (!m_hasCamera) {
        appTextStyle({.color = Qt::white, .fontSize = 16}).applyTo(painter);
        painter.drawText(window.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         noCameraText());
    }
}

} // namespace talv
