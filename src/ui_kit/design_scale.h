#pragma once

#include <QSizeF>

class QWidget;

namespace talv {

// Design units to logical pixels. Every length and font size of a screen is a design value of the
// form's design size (desktop 1000 wide, phone and tablet 750, television 1280); it is drawn at
// value × (current window width / design width). The factor is read anew at every layout, so a
// resized window lays out again at its new width. Heights use the same width factor.
class DesignScale final
{
public:
    // The design size of the running form; the root of the screens sets it once at start.
    static void setDesignSize(QSizeF size);
    [[nodiscard]] static QSizeF designSize();

    // The factor for a window `logicalWidth` wide; 1 while no design size is set.
    [[nodiscard]] static DesignScale forWidth(double logicalWidth);
    // The factor at the window that holds `widget` (the widget itself when it has no parent); for
    // a pop-up with a parent, the window it opens from.
    [[nodiscard]] static DesignScale of(const QWidget *widget);

    [[nodiscard]] double factor() const { return m_factor; }
    // A design value in logical pixels; 0 stays 0.
    [[nodiscard]] double operator()(double designValue) const { return designValue * m_factor; }
    // The same, rounded to whole pixels, for widget geometry.
    [[nodiscard]] int px(double designValue) const;

private:
    explicit DesignScale(double factor) : m_factor(factor) {}
    double m_factor = 1.0;
};

} // namespace talv
