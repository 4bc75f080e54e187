#include "base/device_type.h"
#include "base/log_category.h"

#include "records/enum_traits.h"

#include <QDebug>

namespace talv {

namespace {

std::optional<TalvDeviceType> &cached()
{
    static std::optional<TalvDeviceType> type;
    return type;
}

} // namespace

std::optional<TalvDeviceType> DeviceType::fromEnvironment(const QProcessEnvironment &environment)
{
    const QString text = environment.value(QString::fromLatin1(environmentVariable)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<TalvDeviceType> type = enumFromWire<TalvDeviceType>(text);
    if (!type) {
        qCWarning(baseLog).noquote() << "[App]" << environmentVariable << "ignored:" << text
                                     << "is none of" << enumSupportedValues<TalvDeviceType>();
    }
    return type;
}

TalvDeviceType DeviceType::current()
{
    if (!cached())
        cached() = fromEnvironment(QProcessEnvironment::systemEnvironment()).value_or(buildDefault);
    return *cached();
}

void DeviceType::resetForTesting()
{
    cached().reset();
}

QSizeF designSizeFor(TalvDeviceType type)
{
    switch (type) {
    case TalvDeviceType::phone:
    case TalvDeviceType::tablet:
        return {750, 1082};
    case TalvDeviceType::tv:
        return {1280, 720};
    case TalvDeviceType::windows_pc:
    case TalvDeviceType::macos_pc:
        break;
    }
    return {1000, 680};
}

bool isDesktop(TalvDeviceType type)
{
    return type == TalvDeviceType::windows_pc || type == TalvDeviceType::macos_pc;
}

} // namespace talv
