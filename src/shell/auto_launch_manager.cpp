#include "shell/auto_launch_manager.h"
#include "shell/log_category.h"

#include "platform/auto_launch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

namespace talv {

namespace {

std::string runningProgram()
{
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return (path.isEmpty() ? QCoreApplication::applicationFilePath() : path).toStdString();
}

} // namespace

AutoLaunchManager::AutoLaunchManager()
    : AutoLaunchManager(AutoLaunch::create(appName, runningProgram()))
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
