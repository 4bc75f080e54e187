#include "service_api/plan_summary.h"

#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/error_codes.h"
#include "service_api/plan_usage_api.h"
#include "service_api/user_profile_api.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace talv {

namespace {

constexpr double bytesPerGb = 1024.0 * 1024.0 * 1024.0;

} // namespace

QString PlanSummary::tierName(int planClass)
{
    switch (planClass) {
    case 1:
        return QStringLiteral("风铃");
    case 2:
        return QStringLiteral("月影");
    case 4:
        return QStringLiteral("星辰");
    case 5:
        return QStringLiteral("云帆");
    default:
        return QStringLiteral("未购买套餐");
    }
}

QString PlanSummary::expireDayOf(const QString &classExpire)
{
    return classExpire.size() >= 11 ? classExpire.left(10) : QString();
}

std::optional<double> PlanSummary::trafficInGb(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A\\s*(\\d+(?:\\.\\d+)?)\\s*([KMGTP]?)(B?)\\s*\\z"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = match.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const QString prefix = match.captured(2).toUpper();
    const bool bytesMark = !match.captured(3).isEmpty();
    // A bare number counts as GB, as the service's plain figures do.
    double factor = 1.0;
    if (prefix.isEmpty())
        factor = bytesMark ? 1.0 / bytesPerGb : 1.0;
    else if (prefix == QLatin1String("K"))
        factor = 1.0 / (1024.0 * 1024.0);
    else if (prefix == QLatin1String("M"))
        factor = 1.0 / 1024.0;
    else if (prefix == QLatin1String("T"))
        factor = 1024.0;
    else if (prefix == QLatin1String("P"))
        factor = 1024.0 * 1024.0;
    return number * factor;
}

PlanSummary PlanSummary::withoutUsage(const UserInfo &user)
{
    PlanSummary summary;
    summary.packageName = tierName(user.planClass);
    summary.expireDay = expireDayOf(user.classExpire);
    return summary;
}

PlanSummary PlanSummary::compute(const UserInfo &user, const VpnPackageInfo &usage)
{
    const std::optional<double> remaining = trafficInGb(usage.unusedTraffic);
    if (!remaining)
        throw std::invalid_argument("the remaining traffic is no amount: " +
                                    usage.unusedTraffic.toStdString());
    PlanSummary summary;
    summary.packageName = tierName(user.planClass);
    summary.expireDay = expireDayOf(user.classExpire);
    summary.percent = std::clamp(1.0 - usage.unusedTrafficPercent / 100.0, 0.02, 1.0);
    const double totalGb = std::max(0.0, usage.totalTraffic / bytesPerGb);
    const double usedGb = std::clamp(totalGb - *remaining, 0.0, totalGb);
    summary.used = QString::number(usedGb, 'f', 2);
    summary.total = user.totalTrafficGb;
    return summary;
}

void PlanSummary::load(ApiClient &client, QObject *context, Done<PlanSummary> answer)
{
    // Every outcome is kept in the account state: a failure until a later load succeeds, a
    // summary announced to the plan cards.
    const Done<PlanSummary> done = [answer](const Result<PlanSummary> &summary) {
        AccountState &account = AccountState::instance();
        account.setPlanLoadFailed(!summary.ok());
        if (summary.ok())
            account.announcePlan(summary.value());
        if (answer)
            answer(summary);
    };
    auto *profile = new UserProfileApi(client, context);
    QPointer<ApiClient> target(&client);
    profile->fetchUserInfo(
        [target, context, profile, done](const Result<std::optional<UserInfo>> &user) {
            profile->deleteLater();
            if (!user.ok()) {
                done(user.error());
                return;
            }
            if (!user.value()) {
                done(otherError(QStringLiteral("no user data")));
                return;
            }
            if (!target) {
                done(otherError(QStringLiteral("the API client is gone")));
                return;
            }
            auto *plan = new PlanUsageApi(*target, context);
            plan->fetchUsage([plan, record = *user.value(),
                              done](const Result<std::optional<VpnPackageInfo>> &usage) {
                plan->deleteLater();
                if (!usage.ok()) {
                    done(usage.error());
                    return;
                }
                if (!usage.value()) {
                    done(Result<PlanSummary>(withoutUsage(record)));
                    return;
                }
                AccountState::instance().setVpnPackageInfo(usage.value());
                std::optional<PlanSummary> summary;
                try {
                    summary = compute(record, *usage.value());
                } catch (...) {
                    done(errorOf(std::current_exception()));
                    return;
                }
                done(Result<PlanSummary>(*summary));
            });
        });
}

} // namespace talv
