#include "service_api/account_state.h"

namespace talv {

AccountState &AccountState::instance()
{
    static AccountState *state = new AccountState; // lives for the whole run
    return *state;
}

void AccountState::endSession()
{
    reset();
    emit signedOut();
}

void AccountState::reset()
{
    m_userInfo.reset();
    m_vpnPackageInfo.reset();
    m_subscriptionLink.clear();
}

} // namespace talv
