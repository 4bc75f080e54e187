#pragma once

#include <QObject>
#include <QPointer>

namespace talv {

class LoginController;

// The QR half of a login screen, the same in every form: whether the code shown has run out and
// whether a phone has confirmed it. It installs its expiry and confirmation steps on the login
// controller (the steps of the state made last are the ones called; a state that is gone is
// skipped, so nothing of an earlier screen reaches a new one), opens the home screen
// `Timings::qrConfirmedDelay` after a confirmation, and on refresh asks the controller for a new
// code and drops the expiry at once. `changed` asks the screen to redraw.
class QrLoginState final : public QObject
{
    Q_OBJECT
public:
    explicit QrLoginState(LoginController *controller, QObject *parent = nullptr);

    [[nodiscard]] bool expired() const { return m_expired; }
    [[nodiscard]] bool confirmed() const { return m_confirmed; }

    void showExpired();
    void showConfirmed();
    void refresh();

signals:
    void changed();

private:
    QPointer<LoginController> m_controller;
    bool m_expired = false;
    bool m_confirmed = false;
};

} // namespace talv
