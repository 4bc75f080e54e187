#include "shell/auto_launch_manager.h"
#include "shell/log_category.h"

#include "base/app_path.h"
#include "platform/auto_launch.h"

#include <QDebug>

namespace talv {

AutoLaunchManager::AutoLaunchManager()
    : AutoLaunchManager(AutoLaunch::create(appName, AppPath::runningProgram().toStdString()))
{
}

AutoLaunchManager::AutoLaunchManager(std::unique_ptr<AutoLaunch> facility)
    : m_facility(std::move(facility))
{
}

AutoLaunchManager::~AutoLaunchManager() = default;

std::optional<bool> AutoLaunchManager::isEnabled()
{
    const FacilityResult<bool> enabled = m_facility->isEnabled();
    if (!enabled.ok())
        qCWarning(shellLog).noquote()
            << "[App] launch at startup cannot be read:" << QString::fromStdString(enabled.error);
    return enabled.value;
}

bool AutoLaunchManager::enable()
{
    const FacilityStatus status = m_facility->enable();
    if (!status.ok)
        qCWarning(shellLog).noquote() << "[App] launch at startup cannot be switched on:"
                                      << QString::fromStdString(status.error);
    return status.ok;
}

bool AutoLaunchManager::disable()
{
    const FacilityStatus status = m_facility->disable();
    if (!status.ok)
        qCWarning(shellLog).noquote() << "[App] launch at startup cannot be switched off:"
                                      << QString::fromStdString(status.error);
    return status.ok;
}

void AutoLaunchManager::updateStatus(bool wanted)
{
    const std::optional<bool> enabled = isEnabled();
    if (enabled == wanted)
        return;
    if (wanted)
        enable();
    else
        disable();
}

} // namespace talv
