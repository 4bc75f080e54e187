#pragma once

#include "records/record.h"
#include "records/subscription_info.h"

namespace talv {

// One provider of the core. The keys mix the core's styles ("isUpdating" beside "vehicle-type").
struct ExternalProvider final
{
    QString name;
    QString type;
    std::optional<QString> path;
    qint64 count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool isUpdating = false;
    QString vehicleType;
    DateTime updateAt;

    static constexpr const char *recordName = "ExternalProvider";
    static const auto &fields()
    {
        using P = ExternalProvider;
        static const auto list = std::make_tuple(
            field(&P::name, "name").required(), field(&P::type, "type").required(),
            field(&P::path, "path"), field(&P::count, "count").required().truncate(),
            field(&P::subscriptionInfo, "subscriptionInfo")
                .withKey("subscription-info")
                .readWith(&P::readSubscriptionInfo),
            field(&P::isUpdating, "isUpdating"),
            field(&P::vehicleType, "vehicleType").withKey("vehicle-type").required(),
            field(&P::updateAt, "updateAt").withKey("update-at").required());
        return list;
    }
    friend bool operator==(const ExternalProvider &, const ExternalProvider &) = default;

    static ExternalProvider fromJson(const QJsonObject &object)
    {
        return records::fromJson<ExternalProvider>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }

private:
    // The core sends "Upload", "Download", "Total", "Expire"; the writer puts the stored
    // lower-case keys. Each figure is read from the core's key, else from the lower-case one, so
    // that a written provider reads back as itself.
    static std::optional<SubscriptionInfo> readSubscriptionInfo(const QJsonValue &json, unsigned);
};

} // namespace talv
