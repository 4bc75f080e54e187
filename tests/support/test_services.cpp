// Compiled into each test program on its own (not into a shared library), so that it builds the
// services of exactly the layers that program links.
#include "support/test_services.h"

#if __has_include("records/service_slot.h")
#include "records/service_slot.h"
#endif
#if __has_include("platform/keychain_secret_store.h")
#include "platform/keychain_secret_store.h"
#define TALV_TEST_HAS_PLATFORM 1
#endif
#if __has_include("base/debouncer.h")
#include "base/debouncer.h"
#include "base/preferences_store.h"
#define TALV_TEST_HAS_BASE 1
#endif
#if __has_include("core_bridge/core_services.h")
#include "core_bridge/core_services.h"
#define TALV_TEST_HAS_CORE_BRIDGE 1
#endif
#if __has_include("ui_kit/image_cache.h")
#include "ui_kit/image_cache.h"
#define TALV_TEST_HAS_UI 1
#endif
#if __has_include("service_api/account_state.h")
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#define TALV_TEST_HAS_SERVICE_API 1
#endif
#if __has_include("ui_kit/screen_events.h")
#include "ui_kit/screen_events.h"
#define TALV_TEST_HAS_SCREENS 1
#endif
#if __has_include("control/global_state.h")
#include "control/controller_registry.h"
#include "control/global_state.h"
#define TALV_TEST_HAS_CONTROL 1
#endif

namespace talv::test {

namespace {

struct TestServices
{
#ifdef TALV_TEST_HAS_PLATFORM
    OwnedService<SecretStore> secrets{std::make_unique<KeychainSecretStore>()};
#endif
#ifdef TALV_TEST_HAS_BASE
    // Read from the home folder in force at first use: tests set theirs before.
    OwnedService<PreferencesStore> preferences{std::make_unique<PreferencesStore>()};
    OwnedService<Debouncer> debouncer{std::make_unique<Debouncer>()};
#endif
#ifdef TALV_TEST_HAS_CORE_BRIDGE
    OwnedService<CoreServices> coreServices{std::make_unique<CoreServices>()};
#endif
#ifdef TALV_TEST_HAS_UI
    OwnedService<ImageCache> images{std::make_unique<ImageCache>()};
#endif
#ifdef TALV_TEST_HAS_SERVICE_API
    OwnedService<AccountState> account{std::make_unique<AccountState>()};
    OwnedService<ErrorToasts> errorToasts{std::make_unique<ErrorToasts>()};
    OwnedService<OverlayRequests> overlayRequests{std::make_unique<OverlayRequests>()};
    OwnedService<ApiClient> api{ApiClient::create(HttpClient::plainTransports())};
#endif
#ifdef TALV_TEST_HAS_SCREENS
    OwnedService<ScreenEvents> screenEvents{std::make_unique<ScreenEvents>()};
#endif
#ifdef TALV_TEST_HAS_CONTROL
    OwnedService<GlobalState> globalState{std::make_unique<GlobalState>()};
    OwnedService<ControllerRegistry> controllers{std::make_unique<ControllerRegistry>()};
#endif
};

} // namespace

std::shared_ptr<void> makeTestServices()
{
    return std::make_shared<TestServices>();
}

} // namespace talv::test

// Qt's FFmpeg media backend (Qt 6.4) does not free the options it hands to each decoder it opens,
// some tens of bytes per loaded sound (the television button sound): not ours to free. FFmpeg's
// libraries have no frame pointers, so the record of such a leak ends in FFmpeg's allocator: only
// Qt's media backend uses FFmpeg here.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libavutil.so\n";
}
