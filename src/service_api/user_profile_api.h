#pragma once

#include "base/done.h"
#include "service_api/user_info.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace talv {

class ApiClient;

// Reads the signed-in user (GET /user/profile) into the account state.
class UserProfileApi final : public QObject
{
    Q_OBJECT
public:
    explicit UserProfileApi(ApiClient &client, QObject *parent = nullptr);

    // Status 200 with "ret" 1: the user record replaces the stored one, the account state tells
    // `appMessage(userInfo)`, and the record is the result. Any other answer leaves the stored
    // record as it is, shows "用户信息：" coded AU11 and gives none. A "data" object that is not
    // a user record, or an HTTP failure, is an error.
    void fetchUserInfo(Done<std::optional<UserInfo>> done);

private:
    QPointer<ApiClient> m_client;
};

} // namespace talv
