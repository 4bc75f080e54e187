#pragma once

#include "records/duration_codec.h"
#include "records/record.h"
#include "records/subscription_info.h"

namespace talv {

// One subscription known to the client. The content file is named after the id. The url is the
// user's access to the subscription, so the text form shows it only as a mask.
struct Profile final
{
    QString id;
    std::optional<QString> label;
    std::optional<QString> currentGroupName;
    QString url;
    std::optional<DateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration{0};
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    OrderedMap<QString, QString> selectedMap; // group name -> chosen node
    OrderedSet<QString> unfoldSet;
    bool isUpdating = false;

    static constexpr std::chrono::microseconds oneDay{86'400'000'000};

    static constexpr const char *recordName = "Profile";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&Profile::id, "id").required(), field(&Profile::label, "label"),
            field(&Profile::currentGroupName, "currentGroupName"),
            field(&Profile::url, "url").maskedIfSet(),
            field(&Profile::lastUpdateDate, "lastUpdateDate"),
            field(&Profile::autoUpdateDuration, "autoUpdateDuration").required().truncate(),
            field(&Profile::subscriptionInfo, "subscriptionInfo"),
            field(&Profile::autoUpdate, "autoUpdate"), field(&Profile::selectedMap, "selectedMap"),
            field(&Profile::unfoldSet, "unfoldSet"),
            field(&Profile::isUpdating, "isUpdating").notInJson());
        return list;
    }
    friend bool operator==(const Profile &, const Profile &) = default;

    // A new profile for a subscription address: refreshed daily, id from the millisecond clock.
    // Ids stay unique within the process: one made in the same millisecond as the last (or
    // after the clock went back) takes the next number instead.
    static Profile fromUrl(const QString &url);
    static Profile fromJson(const QJsonObject &object)
    {
        return records::fromJson<Profile>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
