#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace talv {

// The icons of the QR scan page, our own drawings on a 24-unit grid scaled into the box: close,
// picture, and the torch automatic, off and on.
class ScanIcons final
{
public:
    enum class Icon { Close, Picture, TorchAuto, TorchOff, TorchOn };

    static void paint(QPainter &painter, Icon icon, QRectF box, QColor color);
    // A round icon button filling `size`: the ground circle (none when transparent) and the white
    // icon inside it, set in by `padding` of `iconSize + 2 * padding`.
    static void paintButton(QPainter &painter, Icon icon, QSizeF size, int iconSize, int padding,
                            QColor ground);
};

} // namespace talv
