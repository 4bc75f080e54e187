#include "service_api/user_controller.h"

#include "service_api/account_state.h"
#include "service_api/device_info.h"

namespace talv {

UserController::UserController(QObject *parent) : QObject(parent) {}

void UserController::setLoggedIn(bool loggedIn)
{
    if (loggedIn == m_loggedIn)
        return;
    m_loggedIn = loggedIn;
    emit changed();
}

void UserController::onInit()
{
    if (m_initialised)
        return;
    m_initialised = true;
    AccountState &state = AccountState::instance();
    connect(&state, &AccountState::appMessage, this, &UserController::onAppMessage);
    connect(&state, &AccountState::signedOut, this, &UserController::onSignedOut);
    loadAppVersion();
    loadNotificationFlag();
}

void UserController::onAppMessage(MessageType type)
{
    if (type != MessageType::userInfo)
        return;
    const auto &user = AccountState::instance().userInfo();
    m_loggedIn = user.has_value();
    m_email = user ? user->email : QString();
    m_username = user ? user->username : QString();
    emit changed();
}

void UserController::onSignedOut()
{
    m_loggedIn = false;
    m_email.clear();
    m_username.clear();
    emit changed();
}

void UserController::loadAppVersion()
{
    m_appVersion = DeviceInfo::appVersion();
    emit changed();
}

void UserController::loadNotificationFlag()
{
    m_notificationsEnabled = true;
    emit changed();
}

} // namespace talv
