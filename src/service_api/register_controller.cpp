#include "service_api/register_controller.h"

#include "service_api/auth_service.h"
#include "service_api/overlay_requests.h"

#include <QRegularExpression>

namespace talv {

RegisterController::RegisterController(ApiClient &client, QObject *parent)
    : QObject(parent), m_auth(new AuthService(client, this))
{
}

void RegisterController::assign(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void RegisterController::setEmail(const QString &value)
{
    assign(m_email, value);
}

void RegisterController::setPassword(const QString &value)
{
    assign(m_password, value);
}

void RegisterController::setRepeatPassword(const QString &value)
{
    assign(m_repeatPassword, value);
}

void RegisterController::setEmailCode(const QString &value)
{
    assign(m_emailCode, value);
}

void RegisterController::checkPasswordsMatch()
{
    const bool match = m_password == m_repeatPassword;
    if (match == m_passwordsMatch)
        return;
    m_passwordsMatch = match;
    emit changed();
}

bool RegisterController::isValidEmail(const QString &email)
{
    // ASCII word characters, and the whole text: no trailing line break slips through.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9_\\-.]+@([A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}\\z"));
    return pattern.match(email).hasMatch();
}

void RegisterController::registerAccount(Done<bool> done)
{
    checkPasswordsMatch();
    if (!m_passwordsMatch) {
        OverlayRequests::instance().toast(QStringLiteral("请确认密码输入是否正确"));
        done(Result<bool>(false));
        return;
    }
    m_auth->registerAccount(m_email, m_password, m_repeatPassword, m_emailCode, std::move(done));
}

} // namespace talv
