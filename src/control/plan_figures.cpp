#include "control/plan_figures.h"

#include "service_api/plan_summary.h"

namespace talv {

PlanFigures PlanFigures::of(const PlanSummary &summary)
{
    return {.packageName = summary.packageName,
            .expireDay = summary.expireDay,
            .percent = summary.percent,
            .used = summary.used,
            .total = summary.total};
}

QString PlanFigures::trafficText(const QString &used, const QString &total)
{
    const double totalGb = total.toDouble();
    if (totalGb >= 1024) {
        return QString::number(used.toDouble() / 1024, 'f', 2) + QStringLiteral("TB / ") +
               QString::number(totalGb / 1024, 'f', 2) + QStringLiteral("TB");
    }
    return used + QStringLiteral("GB / ") + total + QStringLiteral("GB");
}

} // namespace talv
