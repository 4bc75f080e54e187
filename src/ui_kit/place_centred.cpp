#include "ui_kit/place_centred.h"

#include <QWidget>

namespace talv {

void placeCentred(QWidget *widget, int top)
{
    const QSize size = widget->sizeHint();
    widget->setGeometry((widget->parentWidget()->width() - size.width()) / 2, top, size.width(),
                        size.height());
}

} // namespace talv
