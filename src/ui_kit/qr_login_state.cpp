#include "ui_kit/qr_login_state.h"

#include "base/timings.h"
#include "service_api/login_controller.h"
#include "ui_kit/screen_events.h"

#include <QTimer>

namespace talv {

QrLoginState::QrLoginState(LoginController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    if (!controller)
        return;
    const QPointer<QrLoginState> self(this);
    controller->setQrExpiredCallback([self] {
        if (self)
            self->showExpired();
    });
    controller->setQrConfirmedCallback([self] {
        if (self)
            self->showConfirmed();
    });
}

void QrLoginState::showExpired()
{
    m_expired = true;
    emit changed();
}

void QrLoginState::showConfirmed()
{
    m_confirmed = true;
    emit changed();
    QTimer::singleShot(timings().qrConfirmedDelay, this,
                       [] { ScreenEvents::instance().requestHome(); });
}

void QrLoginState::refresh()
{
    if (m_controller)
        m_controller->startQrLogin();
    m_expired = false;
    emit changed();
}

} // namespace talv
