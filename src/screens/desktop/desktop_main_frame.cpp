#include "screens/desktop/desktop_main_frame.h"

namespace talv {

DesktopMainFrame::DesktopMainFrame(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("DesktopMainFrame"), parent)
{
}

} // namespace talv
