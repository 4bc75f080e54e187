#include "screens/desktop/desktop_login_window.h"

namespace talv {

DesktopLoginWindow::DesktopLoginWindow(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("DesktopLoginWindow"), parent)
{
}

} // namespace talv
