#include "ui_kit/design_scale.h"

#include <QWidget>

#include <cmath>

namespace talv {

namespace {

QSizeF &currentDesignSize()
{
    static QSizeF size;
    return size;
}

} // namespace

void DesignScale::setDesignSize(QSizeF size)
{
    currentDesignSize() = size;
}

QSizeF DesignScale::designSize()
{
    return currentDesignSize();
}

DesignScale DesignScale::forWidth(double logicalWidth)
{
    const double designWidth = currentDesignSize().width();
    if (designWidth <= 0 || logicalWidth <= 0)
        return DesignScale(1.0);
    return DesignScale(logicalWidth / designWidth);
}

DesignScale DesignScale::of(const QWidget *widget)
{
    if (!widget)
        return DesignScale(1.0);
    // A pop-up (a drop-down's menu) is a small window of its own: it is drawn at the scale of
    // the window it opens from.
    const QWidget *window = widget->window();
    while (window->windowFlags().testFlag(Qt::Popup) && window->parentWidget())
        window = window->parentWidget()->window();
    return forWidth(window->width());
}

int DesignScale::px(double designValue) const
{
    return int(std::lround(designValue * m_factor));
}

} // namespace talv
