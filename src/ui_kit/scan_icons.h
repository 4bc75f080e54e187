#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace talv {

// The icons of the QR scan page, our own drawings on a 24-unit grid scaled into the box: close,
// picture, and the torch automatic, off and on.
class ScanIcons final
{
public:
    enum class Icon { Close, Picture, TorchAuto, TorchOff, TorchOn };

    static void paint(QPainter &painter, Icon icon, QRectF box, QColor color);
};

} // namespace talv
