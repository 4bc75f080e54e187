#pragma once

#include "records/enums.h"

class QWidget;

namespace talv {

// The home screen of a device type: the phone form for phones and tablets, the television form for
// tv, the desktop form for windows_pc and macos_pc. A new screen each call.
[[nodiscard]] QWidget *homeScreenFor(TalvDeviceType type);
// The login screen of a device type, in the same way.
[[nodiscard]] QWidget *loginScreenFor(TalvDeviceType type);

} // namespace talv
