#pragma once

#include "ui_kit/pill_button.h"

class QVariantAnimation;

namespace talv {

// "刷新": a press turns the icon once (`Timings::refreshTurn`), then runs the action once.
// Presses during the turn are ignored.
class RefreshButton final : public PillButton
{
    Q_OBJECT
public:
    explicit RefreshButton(std::function<void()> onTap, const Options &options = {},
                           QWidget *parent = nullptr);

    [[nodiscard]] bool busy() const { return m_busy; }

protected:
    void onPressed() override;

private:
    QVariantAnimation *m_turn;
    bool m_busy = false;
};

} // namespace talv
