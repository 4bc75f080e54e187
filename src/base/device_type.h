#pragma once

#include "records/enums.h"

#include <QProcessEnvironment>
#include <QSizeF>

#include <optional>

namespace talv {

// The form of the client: the phone, tablet, television or desktop screens. The build's default is
// the desktop form (windows_pc); the environment variable TALV_DEVICE_TYPE (one of "phone",
// "tablet", "tv", "windows_pc", "macos_pc") chooses another, so every form runs on one machine.
class DeviceType final
{
public:
    static constexpr const char *environmentVariable = "TALV_DEVICE_TYPE";
    static constexpr TalvDeviceType buildDefault = TalvDeviceType::windows_pc;

    // The device type of this process: read once from the environment, then kept. An unknown
    // value is logged and the build's default is used.
    [[nodiscard]] static TalvDeviceType current();
    // The device type that `environment` names, or none when it names none (absent or unknown).
    [[nodiscard]] static std::optional<TalvDeviceType>
    fromEnvironment(const QProcessEnvironment &environment);

    // Tests: the next current() reads the environment again.
    static void resetForTesting();
};

// The design size of the screens of a device type, in design units (width x height).
[[nodiscard]] QSizeF designSizeFor(TalvDeviceType type);

// True for the desktop forms (windows_pc, macos_pc).
[[nodiscard]] bool isDesktop(TalvDeviceType type);

} // namespace talv
