#pragma once

#include "ui_kit/app_image.h"

namespace talv {

// The country flag of a flag code ("HK", "US") as the desktop screens draw it.
[[nodiscard]] AppImage desktopFlag(const QString &code);

} // namespace talv
