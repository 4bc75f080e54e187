#pragma once

#include <memory>

namespace talv {

class CoreInterface;
class HelperServiceClient;
class HelperServiceManager;
class SystemManager;
class SystemProxyPlugin;

// The core and the system chain under it: the helper service's client and manager, the system
// manager over them, and the core's interface, whose host starts the core through them; and the
// desktop form's system-proxy facade. Each is
// made at its first use, not when this is built, because making the core's interface binds its
// loopback server and starts the core, which start-up does not ask for before its first frame.
// They are freed together, in the reverse order of their dependencies, when this ends.
//
// Start-up builds the one of the program (tests build their own); the `instance()` of each class
// in the chain asks the one in force.
class CoreServices final
{
public:
    CoreServices();
    ~CoreServices();
    CoreServices(const CoreServices &) = delete;
    CoreServices &operator=(const CoreServices &) = delete;

    // The one in force; ends the process when nobody built one.
    [[nodiscard]] static CoreServices &current();

    [[nodiscard]] HelperServiceClient &helperClient();
    [[nodiscard]] HelperServiceManager &helperManager();
    [[nodiscard]] SystemManager &system();
    [[nodiscard]] CoreInterface &core();
    // The desktop form's system-proxy facade.
    [[nodiscard]] SystemProxyPlugin &systemProxyPlugin();

private:
    // In the order of their dependencies: each uses only those above it.
    std::unique_ptr<HelperServiceClient> m_helperClient;
    std::unique_ptr<HelperServiceManager> m_helperManager;
    std::unique_ptr<SystemManager> m_system;
    std::unique_ptr<CoreInterface> m_core;
    std::unique_ptr<SystemProxyPlugin> m_systemProxyPlugin;
};

} // namespace talv
