#include "core_bridge/core_services.h"

#include "base/app_path.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/geo_files.h"
#include "core_bridge/helper_core_host.h"
#include "core_bridge/helper_service_client.h"
#include "core_bridge/helper_service_manager.h"
#include "core_bridge/system_manager.h"
#include "core_bridge/system_proxy_plugin.h"
#include "platform/service_control.h"
#include "records/service_slot.h"

#include <QDir>

namespace talv {

CoreServices::CoreServices() = default;

CoreServices::~CoreServices()
{
    m_systemProxyPlugin.reset();
    // The core before the chain: its host uses the chain while a core it started is stopped.
    m_core.reset();
    m_system.reset();
    m_helperManager.reset();
    m_helperClient.reset();
}

CoreServices &CoreServices::current()
{
    return ServiceSlot<CoreServices>::get("CoreServices");
}

HelperServiceClient &CoreServices::helperClient()
{
    if (!m_helperClient)
        m_helperClient = std::make_unique<HelperServiceClient>();
    return *m_helperClient;
}

HelperServiceManager &CoreServices::helperManager()
{
    if (!m_helperManager) {
        m_helperManager = std::make_unique<HelperServiceManager>(
            helperClient(), ServiceControl::create(),
            QDir::toNativeSeparators(AppPath::helperServiceProgram()));
    }
    return *m_helperManager;
}

SystemManager &CoreServices::system()
{
    if (!m_system)
        m_system = std::make_unique<SystemManager>(helperManager(), helperClient());
    return *m_system;
}

CoreInterface &CoreServices::core()
{
    if (!m_core) {
        CoreServiceOptions options;
        options.corePath = AppPath::coreProgram();
        options.host = std::make_unique<HelperCoreHost>(system(), helperClient());
        m_core = std::make_unique<CoreInterface>(std::make_unique<CoreService>(std::move(options)));
        m_core->setGeoFilesStep([] { initGeoFiles(); });
    }
    return *m_core;
}

SystemProxyPlugin &CoreServices::systemProxyPlugin()
{
    if (!m_systemProxyPlugin)
        m_systemProxyPlugin.reset(new SystemProxyPlugin);
    return *m_systemProxyPlugin;
}

} // namespace talv
