#include "records/subscription_info.h"

namespace talv {

std::optional<SubscriptionInfo> SubscriptionInfo::fromCoreJson(const QJsonValue &json)
{
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    if (!json.isObject())
        codec_detail::wrongType("an object", json);
    // The same reading under the core's capitalised keys; the lower-case ones are ignored.
    const QJsonObject core = json.toObject();
    QJsonObject stored;
    for (const char *key : {"upload", "download", "total", "expire"}) {
        QString coreKey = QLatin1String(key);
        coreKey[0] = coreKey[0].toUpper();
        if (core.contains(coreKey))
            stored.insert(QLatin1String(key), core.value(coreKey));
    }
    return records::fromJson<SubscriptionInfo>(stored);
}

} // namespace talv
