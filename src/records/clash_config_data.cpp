/*
 * Supplies the configuration values that are computed or checked instead of plainly stored, mostly
 * for the table in jsonFields().
 */
#include "records/clash_config_data.h"

#include "records/public_cidr_list.h"

#include <QCoreApplication>

namespace talv {

QString ClashConfigData::defaultUserAgent()
{
    return QStringLiteral("TalveroApp/v") + QCoreApplication::applicationVersion() +
           QStringLiteral(" Platform/windows");
}

QList<QString> ClashConfigData::routeAddress() const
{
    // The user's own list is kept in the other modes, so going back to config brings it into use
    // again.
    return routeMode == RouteMode::config ? includeRouteAddress : publicCidrList();
}

// "dns" must be an object; what is inside it never fails the read.
Dns ClashConfigData::readDns(const QJsonValue &json, unsigned)
{
    // toObject() turns anything that is no object into an empty one, so without this check a wrong
    // type would pass for an empty entry.
    if (!json.isObject())
        codec_detail::wrongType("an object", json);
    return Dns::readOrDefault(json.toObject());
}

qint64 ClashConfigData::readPort(const QJsonValue &json, unsigned flags)
{
    return codec_detail::readWhole(json, flags, 1, 65535);
}

JsonValue ClashConfigData::writeGlobalUa(const ClashConfigData &data)
{
    return JsonValue(data.globalUa());
}

JsonValue ClashConfigData::writeRouteAddress(const ClashConfigData &data)
{
    return JsonCodec<QList<QString>>::write(data.routeAddress());
}

} // namespace talv
