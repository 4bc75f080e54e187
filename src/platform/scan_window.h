#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace talv {

// The square of the scan page inside which codes are read, and where it falls on a camera frame.
class ScanWindow final
{
public:
    static constexpr double widthShare = 0.67;
    static constexpr double maxSide = 400;

    // The window on a screen of `screen` units: a square centred on the screen, 0.67 of its width
    // wide but at most 400.
    [[nodiscard]] static QRectF forScreen(QSizeF screen);
    // The pixels of a `frame` under `window` when the frame fills a view of `view` units by
    // covering it (scaled to the larger of the two ratios, centred, the overflow cut off). The
    // whole frame when the view or the window is empty; clipped to the frame.
    [[nodiscard]] static QRect inFrame(QRectF window, QSizeF view, QSize frame);
};

} // namespace talv
