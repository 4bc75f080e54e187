#pragma once

class QWidget;

namespace talv {

// Puts `widget` at its preferred size, centred in its parent's width, `top` pixels down.
void placeCentred(QWidget *widget, int top);

} // namespace talv
