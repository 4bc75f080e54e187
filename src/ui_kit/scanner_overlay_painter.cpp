#include "ui_kit/scanner_overlay_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace talv {

ScannerOverlayPainter::ScannerOverlayPainter(QRectF scanWindow, double borderRadius)
    : m_scanWindow(scanWindow), m_borderRadius(borderRadius)
{
}

void ScannerOverlayPainter::paint(QPainter &painter, QSizeF size) const
{
    QPainterPath window;
    window.addRoundedRect(m_scanWindow, m_borderRadius, m_borderRadius);
    QPainterPath plane;
    plane.addRect(QRectF(QPointF(0, 0), size));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawPath(plane.subtracted(window));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawPath(window);
    painter.restore();
}

bool ScannerOverlayPainter::shouldRepaint(const ScannerOverlayPainter &previous) const
{
    return previous.m_scanWindow != m_scanWindow;
}

} // namespace talv
