#include "service_api/user_info.h"

#include <cmath>

namespace talv {

namespace {

QJsonObject objectOf(const JsonValue &data, const char *recordName)
{
    if (!data.isObject())
        throw RecordError(RecordError::Kind::WrongType,
                          QStringLiteral("expected an object, got %1").arg(data.toDisplayText()),
                          QLatin1String(recordName));
    return data.toQt().toObject();
}

} // namespace

QString UserInfo::readTrafficGb(const QJsonValue &json, unsigned)
{
    if (!json.isDouble())
        codec_detail::wrongType("a number", json);
    const double gb = json.toDouble() / 1073741824.0;
    if (!std::isfinite(gb))
        throw RecordError(RecordError::Kind::OutOfRange, QStringLiteral("number out of range"));
    return QString::number(std::round(gb), 'f', 0);
}

UserInfo UserInfo::fromServiceJson(const JsonValue &data)
{
    const QJsonObject object = objectOf(data, recordName);
    UserInfo info = records::fromJson<UserInfo>(object);
    const QJsonValue unused = object.value(QLatin1String("unused_traffic"));
    if (unused.isUndefined() || unused.isNull())
        throw RecordError(RecordError::Kind::MissingKey,
                          QStringLiteral("missing required key \"unused_traffic\""),
                          QStringLiteral("UserInfo.unused_traffic"));
    if (!unused.isString())
        throw RecordError(
            RecordError::Kind::WrongType,
            QStringLiteral("expected a text, got %1").arg(codec_detail::kindOf(unused)),
            QStringLiteral("UserInfo.unused_traffic"));
    return info;
}

} // namespace talv
