#pragma once

#include "records/json_value.h"
#include "records/record.h"

namespace talv {

// The signed-in user as the service reports it (the "data" object of /user/profile).
struct UserInfo final
{
    int id = 0;
    QString email;
    QString username;
    int planClass = 0;                            // plan tier; above 0 means a plan is active
    QString classExpire;                          // plan end, "yyyy-MM-dd HH:mm:ss" as sent
    QString totalTrafficGb = QStringLiteral("0"); // total traffic in GB, no decimals (rounded)

    static constexpr const char *recordName = "UserInfo";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&UserInfo::id, "id").required(), field(&UserInfo::email, "email").required(),
            field(&UserInfo::username, "username").required(),
            field(&UserInfo::planClass, "planClass").withKey("class").required(),
            field(&UserInfo::classExpire, "classExpire").withKey("class_expire").required(),
            field(&UserInfo::totalTrafficGb, "totalTrafficGb")
                .withKey("total_traffic")
                .readWith(&UserInfo::readTrafficGb)
                .orDefault(QStringLiteral("0")));
        return list;
    }
    friend bool operator==(const UserInfo &, const UserInfo &) = default;

    // Reads the answer's "data" object. "unused_traffic" must be there as text as well (it is not
    // kept); a missing required key or a value of another kind throws RecordError.
    static UserInfo fromServiceJson(const JsonValue &data);
    [[nodiscard]] QString toText() const { return records::toText(*this); }

    // Bytes (a JSON number) as whole GB, rounded: 1.5 × 2^30 gives "2".
    static QString readTrafficGb(const QJsonValue &json, unsigned flags);
};

} // namespace talv
