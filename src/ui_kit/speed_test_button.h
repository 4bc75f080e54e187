#pragma once

#include "ui_kit/pill_button.h"

class QVariantAnimation;

namespace talv {

// "测速": a press makes the icon swell to `scale` and shrink back (`Timings::speedTestPulse`
// each way), then runs the action once. Presses while the icon pulses are ignored.
class SpeedTestButton final : public PillButton
{
    Q_OBJECT
public:
    SpeedTestButton(std::function<void()> onTap, double scale, const Options &options = {},
                    QWidget *parent = nullptr);

    [[nodiscard]] bool pulsing() const;

protected:
    void onPressed() override;

private:
    QVariantAnimation *m_grow;
    QVariantAnimation *m_shrink;
};

} // namespace talv
