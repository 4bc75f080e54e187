#include "control/registration_flow.h"

#include "service_api/auth_service.h"
#include "service_api/overlay_requests.h"
#include "service_api/register_controller.h"

namespace talv {

RegistrationFlow::RegistrationFlow(RegisterController &controller, ApiClient &client,
                                   QObject *parent)
    : QObject(parent), m_controller(&controller), m_auth(new AuthService(client, this))
{
}

void RegistrationFlow::sendCode()
{
    if (!m_controller)
        return;
    if (!m_controller->isEmailValid()) {
        OverlayRequests::instance().toast(QStringLiteral("请输入正确的邮箱"));
        return;
    }
    // The countdown runs whatever the request's answer; a tap during it asks again.
    m_controller->triggerCountdown();
    m_auth->sendVerifyCode(m_controller->email(), [](const Result<bool> &sent) {
        if (!sent.ok())
            return; // the API client reports the failure
        OverlayRequests::instance().toast(sent.value() ? QStringLiteral("验证码已发送")
                                                       : QStringLiteral("验证码发送失败"));
    });
}

void RegistrationFlow::registerAccount(std::function<void()> registered)
{
    if (!m_controller)
        return;
    m_controller->registerAccount([registered](const Result<bool> &outcome) {
        if (!outcome.ok())
            return; // the API client reports the failure
        if (!outcome.value()) {
            OverlayRequests::instance().toast(QStringLiteral("注册失败"));
            return;
        }
        OverlayRequests::instance().toast(QStringLiteral("注册成功"));
        if (registered)
            registered();
    });
}

} // namespace talv
