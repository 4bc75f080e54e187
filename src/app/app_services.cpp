#include "app/app_services.h"

#include "base/debouncer.h"
#include "base/preferences_store.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "core_bridge/core_services.h"
#include "platform/keychain_secret_store.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "ui_kit/image_cache.h"
#include "ui_kit/screen_events.h"

#include <memory>

namespace talv {

AppServices::AppServices()
    : m_secrets(std::make_unique<KeychainSecretStore>()),
      m_preferences(std::make_unique<PreferencesStore>()),
      m_debouncer(std::make_unique<Debouncer>()), m_coreServices(std::make_unique<CoreServices>()),
      m_images(std::make_unique<ImageCache>()), m_account(std::make_unique<AccountState>()),
      m_errorToasts(std::make_unique<ErrorToasts>()),
      m_overlayRequests(std::make_unique<OverlayRequests>()),
      m_api(ApiClient::create(HttpClient::plainTransports())),
      m_screenEvents(std::make_unique<ScreenEvents>()),
      m_globalState(std::make_unique<GlobalState>()),
      m_controllers(std::make_unique<ControllerRegistry>())
{
}

AppServices::~AppServices() = default;

} // namespace talv
