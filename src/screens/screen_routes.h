#pragma once

#include "records/enums.h"

#include <QString>

class QWidget;

namespace talv {

// The home screen of a device type: the phone form for phones and tablets, the television form for
// tv, the desktop form for windows_pc and macos_pc. A new screen each call.
[[nodiscard]] QWidget *homeScreenFor(TalvDeviceType type);
// The login screen of a device type, in the same way.
[[nodiscard]] QWidget *loginScreenFor(TalvDeviceType type);
// The picture of the image cache that the first window of a device type draws over all of it,
// worth decoding while start-up goes on; empty when there is none.
[[nodiscard]] QString firstPictureFor(TalvDeviceType type);

} // namespace talv
