#pragma once

#include "records/enums.h"

#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace talv {

// The round one-click button of the desktop home page. A press without an active plan opens the
// service website and changes nothing; otherwise it switches on (the connecting look with the
// turning ring, then the start action) or off (the stop action, then the waiting look). What the
// button shows after the press follows the run state the home page reports through setStatus:
// connected once the core runs, waiting again when the start failed or the core ended.
class DesktopConnectButton final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label)
public:
    DesktopConnectButton(std::function<void()> onStart, std::function<void()> onStop,
                         QWidget *parent = nullptr);

    // The press of the button.
    void toggle();
    // The run state as the home page learned it. Waiting also switches the button off.
    void setStatus(SDConnectStatus status);

    [[nodiscard]] SDConnectStatus status() const { return m_status; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool rotating() const { return m_rotating; }
    [[nodiscard]] double ringAngle() const { return m_ringAngle; }
    [[nodiscard]] QString label() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sizes; // design units
    void setRotating(bool rotating);

    std::function<void()> m_onStart;
    std::function<void()> m_onStop;
    QVariantAnimation *m_ring;
    bool m_started = false;
    bool m_planPending = false; // a failed plan load is being tried again
    bool m_rotating = false;
    double m_ringAngle = 0;
    SDConnectStatus m_status = SDConnectStatus::wait;
};

} // namespace talv
