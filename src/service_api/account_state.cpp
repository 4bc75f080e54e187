#include "service_api/account_state.h"

#include "records/service_slot.h"

namespace talv {

AccountState &AccountState::instance()
{
    return ServiceSlot<AccountState>::get("AccountState");
}

void AccountState::setUserInfo(std::optional<UserInfo> info)
{
    m_userInfo = std::move(info);
    emit appMessage(MessageType::userInfo);
}

void AccountState::notifyChanged(MessageType type)
{
    emit appMessage(type);
}

void AccountState::announcePlan(const PlanSummary &summary)
{
    emit planLoaded(summary);
}

QObject *AccountState::sessionScope()
{
    if (!m_sessionScope)
        m_sessionScope = std::make_unique<QObject>();
    return m_sessionScope.get();
}

void AccountState::endSession()
{
    m_sessionScope.reset();
    reset();
    emit signedOut();
}

void AccountState::reset()
{
    m_userInfo.reset();
    m_vpnPackageInfo.reset();
    m_subscriptionLink.clear();
    m_planLoadFailed = false;
}

} // namespace talv
