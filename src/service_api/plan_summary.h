#pragma once

#include "base/done.h"
#include "service_api/user_info.h"
#include "service_api/vpn_package_info.h"

#include <QString>

#include <optional>

class QObject;

namespace talv {

class ApiClient;

// What the plan cards show: the tier name, the expiry day, the used share of the traffic and the
// used and total traffic in GB.
struct PlanSummary final
{
    QString packageName;
    QString expireDay;                     // "yyyy-MM-dd", or "" for a shorter expiry text
    double percent = 0.0;                  // used share, 0.02 to 1
    QString used = QStringLiteral("0");    // used GB, two decimals
    QString total = QStringLiteral("1.0"); // total GB, no decimals

    friend bool operator==(const PlanSummary &, const PlanSummary &) = default;

    // "风铃", "月影", "星辰", "云帆" for the classes 1, 2, 4, 5; "未购买套餐" for any other.
    [[nodiscard]] static QString tierName(int planClass);
    // The date part of "yyyy-MM-dd HH:mm:ss": the first 10 characters of a text of 11 or more.
    [[nodiscard]] static QString expireDayOf(const QString &classExpire);
    // A traffic amount with its unit ("12.5GB", "512MB", "1.5TB", "0B"; a bare number is GB) in
    // GB; none for a text that is no amount.
    [[nodiscard]] static std::optional<double> trafficInGb(const QString &text);

    // The summary while the plan usage cannot be had.
    [[nodiscard]] static PlanSummary withoutUsage(const UserInfo &user);
    // The summary of a user and the plan usage. The used share is at least 0.02 and at most 1;
    // the used traffic lies between 0 and the plan's total. Throws std::invalid_argument when the
    // remaining traffic is no amount.
    [[nodiscard]] static PlanSummary compute(const UserInfo &user, const VpnPackageInfo &usage);

    // Reads the user and the plan usage from the service, keeps the usage in the account state
    // and answers the summary. Missing user data, an unreadable remaining traffic or an HTTP
    // failure is an error; missing usage gives the summary without usage. The account state
    // keeps whether it failed and announces a summary. Replies are dropped once `context` is
    // gone.
    static void load(ApiClient &client, QObject *context, Done<PlanSummary> done);
};

} // namespace talv
