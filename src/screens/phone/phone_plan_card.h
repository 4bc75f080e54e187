#pragma once

#include "control/plan_figures.h"

#include <QWidget>

#include <optional>

class QTimer;

namespace talv {

class PhoneYellowButton;

// The plan card of the phone home tab: "套餐信息" with the shop button ("立即购买" without a plan,
// "立即续费" otherwise), the plan's name, the traffic used of the total with a bar, and the expiry
// date. It loads the plan itself when it is made and then every hour while it lives, and shows
// every plan load that succeeds.
class PhonePlanCard final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString planName READ planName)
public:
    static constexpr double designHeight = 398;

    explicit PhonePlanCard(QWidget *parent = nullptr);
    ~PhonePlanCard() override;

    void setPlan(const PlanFigures &plan);
    // None until the first load has come in.
    [[nodiscard]] const std::optional<PlanFigures> &plan() const { return m_plan; }
    [[nodiscard]] QString planName() const;
    [[nodiscard]] QString shopLabel() const;
    [[nodiscard]] QString trafficText() const;
    [[nodiscard]] QString expiryText() const;
    // The filled share of the bar, 0.02 to 1.
    [[nodiscard]] double barShare() const;
    [[nodiscard]] PhoneYellowButton *shopButton() const { return m_shop; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void load();
    void openShop();

    std::optional<PlanFigures> m_plan;
    PhoneYellowButton *m_shop;
    QTimer *m_refresh;
};

} // namespace talv
