#pragma once

#include <memory>
#include <optional>

namespace talv {

class AutoLaunch;

// Launch at the user's sign-in, switched to follow the setting "autoLaunch".
class AutoLaunchManager final
{
public:
    static constexpr const char *appName = "TalveroApp";

    // The system's facility for this program (the resolved path of the running program, started
    // without arguments).
    AutoLaunchManager();
    explicit AutoLaunchManager(std::unique_ptr<AutoLaunch> facility);
    ~AutoLaunchManager();

    // None when the system cannot tell (logged).
    [[nodiscard]] std::optional<bool> isEnabled();
    bool enable();
    bool disable();
    // Switches on or off when the system's state differs from `wanted`; failures are logged.
    void updateStatus(bool wanted);

private:
    std::unique_ptr<AutoLaunch> m_facility;
};

} // namespace talv
