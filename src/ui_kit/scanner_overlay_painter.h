#pragma once

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace talv {

// The frame of the QR scan page's window over the camera picture: outside the window (a rounded
// square) the picture is faded to half, and the window gets a white outline 4 wide.
class ScannerOverlayPainter final
{
public:
    static constexpr double defaultBorderRadius = 12;

    explicit ScannerOverlayPainter(QRectF scanWindow, double borderRadius = defaultBorderRadius);

    [[nodiscard]] QRectF scanWindow() const { return m_scanWindow; }
    [[nodiscard]] double borderRadius() const { return m_borderRadius; }

    // Paints over `size` of the painter's device, which holds the camera picture: what lies
    // outside the window loses half its opacity (destination-out), so the ground below the
    // picture shows through; then the outline.
    void paint(QPainter &painter, QSizeF size) const;
    // Whether a painting with `previous` must be redone: when the window differs.
    [[nodiscard]] bool shouldRepaint(const ScannerOverlayPainter &previous) const;

private:
    QRectF m_scanWindow;
    double m_borderRadius;
};

} // namespace talv
