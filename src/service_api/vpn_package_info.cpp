#include "service_api/vpn_package_info.h"

namespace talv {

namespace {

void requireKind(const QJsonObject &object, const char *key, QJsonValue::Type type,
                 const char *what)
{
    const QJsonValue value = object.value(QLatin1String(key));
    const QString path = QStringLiteral("VpnPackageInfo.") + QLatin1String(key);
    if (value.isUndefined() || value.isNull())
        throw RecordError(RecordError::Kind::MissingKey,
                          QStringLiteral("missing required key \"%1\"").arg(QLatin1String(key)),
                          path);
    if (value.type() != type)
        throw RecordError(RecordError::Kind::WrongType,
                          QStringLiteral("expected %1, got %2")
                              .arg(QLatin1String(what), codec_detail::kindOf(value)),
                          path);
}

} // namespace

VpnPackageInfo VpnPackageInfo::fromServiceJson(const JsonValue &data)
{
    if (!data.isObject())
        throw RecordError(RecordError::Kind::WrongType,
                          QStringLiteral("expected an object, got %1").arg(data.toDisplayText()),
                          QLatin1String(recordName));
    const QJsonObject object = data.toQt().toObject();
    VpnPackageInfo info = records::fromJson<VpnPackageInfo>(object);
    for (const char *key : {"class_expire", "last_used_traffic", "today_used_traffic"})
        requireKind(object, key, QJsonValue::String, "a text");
    for (const char *key : {"node_speedlimit", "node_iplimit"})
        requireKind(object, key, QJsonValue::Double, "a number");
    return info;
}

} // namespace talv
