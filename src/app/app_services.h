#pragma once

#include "records/service_slot.h"

namespace talv {

class AccountState;
class ApiClient;
class ControllerRegistry;
class CoreServices;
class Debouncer;
class ErrorToasts;
class GlobalState;
class ImageCache;
class OverlayRequests;
class PreferencesStore;
class ScreenEvents;
class SecretStore;

// The services of the application that code reaches through their `instance()`: built once by
// start-up, in the order below (each may use those before it), and freed in the reverse order
// when start-up ends. Each is reachable through its `instance()` exactly while this lives.
class AppServices final
{
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    [[nodiscard]] SecretStore &secrets() const { return *m_secrets; }
    [[nodiscard]] PreferencesStore &preferences() const { return *m_preferences; }
    [[nodiscard]] Debouncer &debouncer() const { return *m_debouncer; }
    [[nodiscard]] CoreServices &coreServices() const { return *m_coreServices; }
    [[nodiscard]] ImageCache &images() const { return *m_images; }
    [[nodiscard]] AccountState &account() const { return *m_account; }
    [[nodiscard]] ErrorToasts &errorToasts() const { return *m_errorToasts; }
    [[nodiscard]] OverlayRequests &overlayRequests() const { return *m_overlayRequests; }
    [[nodiscard]] ApiClient &api() const { return *m_api; }
    [[nodiscard]] ScreenEvents &screenEvents() const { return *m_screenEvents; }
    [[nodiscard]] GlobalState &globalState() const { return *m_globalState; }
    [[nodiscard]] ControllerRegistry &controllers() const { return *m_controllers; }

private:
    OwnedService<SecretStore> m_secrets;
    OwnedService<PreferencesStore> m_preferences;
    OwnedService<Debouncer> m_debouncer;
    // Makes the core and its system chain at their first use.
    OwnedService<CoreServices> m_coreServices;
    OwnedService<ImageCache> m_images;
    OwnedService<AccountState> m_account;
    OwnedService<ErrorToasts> m_errorToasts;
    OwnedService<OverlayRequests> m_overlayRequests;
    OwnedService<ApiClient> m_api;
    OwnedService<ScreenEvents> m_screenEvents;
    OwnedService<GlobalState> m_globalState;
    // Last: the controllers it holds use the services above while they are removed.
    OwnedService<ControllerRegistry> m_controllers;
};

} // namespace talv
