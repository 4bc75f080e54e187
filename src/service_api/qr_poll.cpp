#include "service_api/qr_poll.h"
#include "service_api/log_category.h"

#include "base/timings.h"
#include "service_api/qr_login_service.h"

#include <QDebug>
#include <QTimer>

namespace talv {

QrPoll::QrPoll(QrLoginService &service, QString deviceCode, std::function<void()> onSuccess,
               QObject *parent)
    : QObject(parent), m_service(&service), m_deviceCode(std::move(deviceCode)),
      m_onSuccess(std::move(onSuccess)), m_timer(new QTimer(this))
{
    m_timer->setInterval(timings().qrPollInterval);
    connect(m_timer, &QTimer::timeout, this, &QrPoll::tick);
    m_timer->start();
}

void QrPoll::cancel()
{
    m_cancelled = true;
    m_timer->stop();
}

bool QrPoll::isActive() const
{
    return m_timer->isActive();
}

void QrPoll::tick()
{
    if (!m_service || m_cancelled || m_finished)
        return;
    m_service->fetchStatus(m_deviceCode, this, [this](const Result<QrStatusAnswer> &answer) {
        if (m_cancelled || m_finished || !answer.ok())
            return; // a failed check waits for the next tick
        if (answer->status != QrcodeLoginStatus::success)
            return;
        m_finished = true;
        m_timer->stop();
        if (!m_service)
            return;
        // The sign-in is stored by the service, so it completes even if this poll goes away.
        m_service->storeSignIn(*answer, [onSuccess = m_onSuccess] {
            if (!onSuccess)
                return;
            try {
                onSuccess();
            } catch (const std::exception &e) {
                qCWarning(serviceApiLog).noquote()
                    << "[QrLogin] the confirmation step failed:" << e.what();
            }
        });
    });
}

} // namespace talv
