#include "service_api/user_profile_api.h"

#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/fetch_record.h"

namespace talv {

UserProfileApi::UserProfileApi(ApiClient &client, QObject *parent)
    : QObject(parent), m_client(&client)
{
}

void UserProfileApi::fetchUserInfo(Done<std::optional<UserInfo>> done)
{
    fetchRecord<UserInfo>(
        m_client, this,
        {ApiEndpoints::userProfile().path, QStringLiteral("用户信息："),
         QStringLiteral("SD:Http获取当前用户信息：")},
        [](const UserInfo &info) { AccountState::instance().setUserInfo(info); }, std::move(done));
}

} // namespace talv
