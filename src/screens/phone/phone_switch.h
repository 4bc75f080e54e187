#pragma once

#include <QWidget>

namespace talv {

// The phone's on/off switch: a rounded track with a round knob, showing the value it is given. A
// tap asks for the other value (`changeRequested`); the switch moves only when it is told to.
class PhoneSwitch final : public QWidget
{
    Q_OBJECT
public:
    explicit PhoneSwitch(QWidget *parent = nullptr);

    [[nodiscard]] bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void changeRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on = false;
};

} // namespace talv
