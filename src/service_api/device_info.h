#pragma once

#include <QString>

namespace talv {

// What the client tells the service about this machine and itself.
class DeviceInfo final
{
public:
    // The computer's name as the system reports it.
    [[nodiscard]] static QString deviceName();
    // The platform name the service knows this client by: "Windows".
    [[nodiscard]] static QString platformName();
    // The operating system's product name; prints "Running on " followed by it.
    [[nodiscard]] static QString osProductName();
    // The application's version: the one the application object carries, else the build's.
    [[nodiscard]] static QString appVersion();
};

} // namespace talv
