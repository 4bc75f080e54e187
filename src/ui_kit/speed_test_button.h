#pragma once

#include "base/timings.h"
#include "ui_kit/pill_button.h"

class QVariantAnimation;

namespace talv {

// "测速": a press makes the icon swell to `scale` and shrink back (the duration `pulse` of the
// timings each way, `Timings::speedTestPulse` unless given), then runs the action once. Presses
// while the icon pulses are ignored.
class SpeedTestButton final : public PillButton
{
    Q_OBJECT
public:
    SpeedTestButton(std::function<void()> onTap, double scale, const Options &options = {},
                    QWidget *parent = nullptr,
                    std::chrono::milliseconds Timings::*pulse = &Timings::speedTestPulse);

    [[nodiscard]] bool pulsing() const;

protected:
    void onPressed() override;

private:
    std::chrono::milliseconds Timings::*m_pulse;
    QVariantAnimation *m_grow;
    QVariantAnimation *m_shrink;
};

} // namespace talv
