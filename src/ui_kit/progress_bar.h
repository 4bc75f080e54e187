#pragma once

#include "ui_kit/app_palette.h"

#include <QWidget>

class QTimer;

namespace talv {

// A flat, fully rounded bar that fills from the left with a fraction between 0 and 1. A negative
// value means the total is not known: a short piece then travels along the bar instead, for as
// long as the value stays negative. Values above 1 are drawn full.
class ProgressBar final : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    void setValue(double value);
    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] bool indeterminate() const { return m_value < 0.0; }

    void setColors(const QColor &track, const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    double m_value = 0.0;
    double m_phase = 0.0; // where the travelling piece is, 0..1
    QColor m_track{0x4B, 0x52, 0x61};
    QColor m_fill = AppPalette::accent;
    QTimer *m_timer;
};

} // namespace talv
