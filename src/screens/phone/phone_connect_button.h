#pragma once

#include "records/enums.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace talv {

class ConnectionSession;

// The large round button of the phone home tab. It shows the connection as it is (the session's
// status: "一键加速", "连接中..." on the green circle, "断开连接"), whoever started it, and pulses
// while a connection is on; a tap is the session's press (without an active plan the service
// website opens and nothing changes).
class PhoneConnectButton final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label)
public:
    explicit PhoneConnectButton(QWidget *parent = nullptr);
    ~PhoneConnectButton() override;

    [[nodiscard]] SDConnectStatus status() const { return m_status; }
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool pulsing() const;
    [[nodiscard]] double pulseScale() const { return m_scale; }
    // The round face at its rest size, in the button's coordinates.
    [[nodiscard]] QRect faceRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    void showStatus(SDConnectStatus status);

    QPointer<ConnectionSession> m_session;
    SDConnectStatus m_status = SDConnectStatus::wait;
    QVariantAnimation *m_pulse;
    double m_scale = 1.0;
    bool m_pressed = false;
};

} // namespace talv
