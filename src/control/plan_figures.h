#pragma once

#include <QString>

namespace talv {

struct PlanSummary;

// The plan as the plan cards show it: the tier name, the expiry day, the used share of the
// traffic and the used and total traffic in GB. It reads as no plan until the summary is in.
struct PlanFigures final
{
    QString packageName = noPlanName();
    QString expireDay{};
    double percent = 0.0;                  // 0 to 1
    QString used = QStringLiteral("0.0");  // GB
    QString total = QStringLiteral("1.0"); // GB

    friend bool operator==(const PlanFigures &, const PlanFigures &) = default;

    [[nodiscard]] static QString noPlanName() { return QStringLiteral("未购买套餐"); }
    [[nodiscard]] static PlanFigures of(const PlanSummary &summary);
    // "12.34GB / 100GB"; from a total of 1024 GB on, in TB with two decimals.
    [[nodiscard]] static QString trafficText(const QString &used, const QString &total);
    [[nodiscard]] QString trafficText() const { return trafficText(used, total); }
    // A tier is known (the shop offers to renew rather than to buy).
    [[nodiscard]] bool hasPlan() const { return packageName != noPlanName(); }
};

} // namespace talv
