#pragma once

#include "records/json_value.h"
#include "records/record.h"

namespace talv {

// The plan and its traffic as the service reports them (the "data" object of /user/usage).
struct VpnPackageInfo final
{
    int planClass = 0;               // plan tier; above 0 means a plan is active
    QString unusedTraffic;           // remaining traffic with its unit, as sent ("12.5GB")
    double totalTraffic = 0;         // bytes
    double unusedTrafficPercent = 0; // remaining share in percent

    static constexpr const char *recordName = "VpnPackageInfo";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&VpnPackageInfo::planClass, "planClass").withKey("class").required(),
            field(&VpnPackageInfo::unusedTraffic, "unusedTraffic")
                .withKey("unused_traffic")
                .required(),
            field(&VpnPackageInfo::totalTraffic, "totalTraffic")
                .withKey("total_traffic")
                .required(),
            field(&VpnPackageInfo::unusedTrafficPercent, "unusedTrafficPercent")
                .withKey("unused_traffic_percent")
                .required());
        return list;
    }
    friend bool operator==(const VpnPackageInfo &, const VpnPackageInfo &) = default;

    // Reads the answer's "data" object. The keys "class_expire", "last_used_traffic" and
    // "today_used_traffic" (texts) and "node_speedlimit" and "node_iplimit" (numbers) must be
    // there too and are not kept; a missing key or a value of another kind throws RecordError.
    static VpnPackageInfo fromServiceJson(const JsonValue &data);
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
