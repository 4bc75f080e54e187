#include "core_bridge/system_manager.h"
#include "core_bridge/log_category.h"

#include "core_bridge/core_services.h"
#include "core_bridge/helper_service_client.h"
#include "core_bridge/helper_service_manager.h"

#include <QDebug>

namespace talv {

SystemManager::SystemManager(HelperServiceManager &manager, HelperServiceClient &client,
                             QObject *parent)
    : QObject(parent), m_manager(&manager), m_client(&client)
{
}

SystemManager::~SystemManager() = default;

SystemManager &SystemManager::instance()
{
    return CoreServices::current().system();
}

void SystemManager::isHelperServiceRunning(const QObject *context, Done<bool> done)
{
    done = tiedTo(context, std::move(done));
    m_manager->queryHelperService(this, [done](const Result<WindowsHelperServiceStatus> &status) {
        if (!status)
            qCWarning(coreBridgeLog).noquote()
                << QStringLiteral("helper service status unknown: %1").arg(status.error().message);
        done(status && *status == WindowsHelperServiceStatus::running);
    });
}

void SystemManager::authorizeCore(const QObject *context, Done<AuthorizeCode> done)
{
    done = tiedTo(context, std::move(done));
    isHelperServiceRunning(this, [this, done](const Result<bool> &running) {
        if (*running) {
            done(AuthorizeCode::none);
            return;
        }
        m_manager->installHelperService(this, [done](const Result<bool> &installed) {
            if (!installed)
                qCWarning(coreBridgeLog).noquote()
                    << QStringLiteral("helper service not installed: %1")
                           .arg(installed.error().message);
            done(installed && *installed ? AuthorizeCode::success : AuthorizeCode::error);
        });
    });
}

} // namespace talv
