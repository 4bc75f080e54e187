#include "service_api/device_info.h"
#include "service_api/log_category.h"

#include "deployment_defaults.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSysInfo>

namespace talv {

QString DeviceInfo::deviceName()
{
    return QSysInfo::machineHostName();
}

QString DeviceInfo::platformName()
{
    return QStringLiteral("Windows");
}

QString DeviceInfo::osProductName()
{
    const QString name = QSysInfo::prettyProductName();
    qCDebug(serviceApiLog).noquote() << QStringLiteral("Running on ") + name;
    return name;
}

QString DeviceInfo::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(TALV_APP_VERSION) : version;
}

} // namespace talv
