#pragma once

#include "control/plan_figures.h"

#include <QWidget>

namespace talv {

// The plan card of the desktop home page: the tier name, the expiry day, the used share of the
// traffic as a bar with the used and total traffic, and the shop button (to buy without a plan,
// to renew with one). It shows what the home page loaded; it fetches nothing.
class DesktopPlanCard final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QRect shopButtonRect READ shopButtonRect)
    Q_PROPERTY(QString shopLabel READ shopLabel)
public:
    using Plan = PlanFigures;

    explicit DesktopPlanCard(QWidget *parent = nullptr);

    void setPlan(const Plan &plan);
    [[nodiscard]] const Plan &plan() const { return m_plan; }
    // "12.34GB / 100GB"; from a total of 1024 GB on, in TB with two decimals.
    [[nodiscard]] static QString trafficText(const QString &used, const QString &total)
    {
        return PlanFigures::trafficText(used, total);
    }
    [[nodiscard]] QString shopLabel() const;
    // The shop button in the card's coordinates.
    [[nodiscard]] QRect shopButtonRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    Plan m_plan;
};

} // namespace talv
