#pragma once

#include "records/record.h"

namespace talv {

// Usage figures of a subscription, in the units of their source; 0 where the source gives none.
struct SubscriptionInfo final
{
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    qint64 expire = 0;

    static constexpr const char *recordName = "SubscriptionInfo";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&SubscriptionInfo::upload, "upload").truncate(),
                            field(&SubscriptionInfo::download, "download").truncate(),
                            field(&SubscriptionInfo::total, "total").truncate(),
                            field(&SubscriptionInfo::expire, "expire").truncate());
        return list;
    }
    friend bool operator==(const SubscriptionInfo &, const SubscriptionInfo &) = default;

    // Stored form: lower-case keys.
    static SubscriptionInfo fromJson(const QJsonObject &object)
    {
        return records::fromJson<SubscriptionInfo>(object);
    }
    // The core's form: capitalised keys ("Upload", ...); null gives no record at all.
    static std::optional<SubscriptionInfo> fromCoreJson(const QJsonValue &json);
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
