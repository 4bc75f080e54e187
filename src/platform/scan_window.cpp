#include "platform/scan_window.h"

#include <algorithm>
#include <cmath>

namespace talv {

QRectF ScanWindow::forScreen(QSizeF screen)
{
    const double side = std::min(screen.width() * widthShare, maxSide);
    return {(screen.width() - side) / 2, (screen.height() - side) / 2, side, side};
}

QRect ScanWindow::inFrame(QRectF window, QSizeF view, QSize frame)
{
    const QRect whole(QPoint(0, 0), frame);
    if (view.isEmpty() || window.isEmpty() || frame.isEmpty())
        return whole;
    const double scale = std::max(view.width() / frame.width(), view.height() / frame.height());
    const double left = (view.width() - frame.width() * scale) / 2;
    const double top = (view.height() - frame.height() * scale) / 2;
    const QPointF from((window.left() - left) / scale, (window.top() - top) / scale);
    const QPointF to((window.right() - left) / scale, (window.bottom() - top) / scale);
    // Pixels the window covers in part count; a rounding error on an exact edge does not.
    constexpr double slack = 1e-6;
    const QRect area(
        QPoint(int(std::floor(from.x() + slack)), int(std::floor(from.y() + slack))),
        QPoint(int(std::ceil(to.x() - slack)) - 1, int(std::ceil(to.y() - slack)) - 1));
    return area.intersected(whole);
}

} // namespace talv
