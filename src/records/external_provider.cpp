/*
 * Gathers a provider's subscription figures from two key styles into one lower-case object for
 * SubscriptionInfo::fromJson.
 */
#include "records/external_provider.h"

namespace talv {

std::optional<SubscriptionInfo> ExternalProvider::readSubscriptionInfo(const QJsonValue &json,
                                                                       unsigned)
{
    if (!json.isObject())
        codec_detail::wrongType("an object", json);
    const QJsonObject given = json.toObject();
    QJsonObject stored;
    static const std::pair<QLatin1String, QLatin1String> keys[] = {
        {QLatin1String("Upload"), QLatin1String("upload")},
        {QLatin1String("Download"), QLatin1String("download")},
        {QLatin1String("Total"), QLatin1String("total")},
        {QLatin1String("Expire"), QLatin1String("expire")},
    };
    for (const auto &[core, lower] : keys) {
        QJsonValue value = given.value(core);
        // Null falls back like a missing key: {"Total": null, "total": 5} stores 5.
        if (value.isNull() || value.isUndefined())
            value = given.value(lower);
        // A figure missing under both keys is left out, but a null under the lower-case key is
        // passed on as null.
        if (!value.isUndefined())
            stored.insert(lower, value);
    }
    return SubscriptionInfo::fromJson(stored);
}

} // namespace talv
