#include "screens/desktop/desktop_flag.h"

namespace talv {

AppImage desktopFlag(const QString &code)
{
    return AppImage::asset(QStringLiteral("images/flags/%1.svg").arg(code.toLower()));
}

} // namespace talv
