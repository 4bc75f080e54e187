#include "service_api/user_profile_api.h"
#include "service_api/log_category.h"

#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/error_codes.h"
#include "service_api/overlay_requests.h"
#include "service_api/service_answer.h"

#include <QDebug>

#include <stdexcept>

namespace talv {

UserProfileApi::UserProfileApi(ApiClient &client, QObject *parent)
    : QObject(parent), m_client(&client)
{
}

void UserProfileApi::fetchUserInfo(OutcomeCallback<std::optional<UserInfo>> done)
{
    using Answer = Outcome<std::optional<UserInfo>>;
    if (!m_client) {
        done(
            Answer::failure(std::make_exception_ptr(std::runtime_error("the API client is gone"))));
        return;
    }
    m_client->get(ApiEndpoints::userProfile().path, {}, this, [done](const ApiResult &result) {
        if (!isResponse(result)) {
            done(Answer::failure(failureOf(result)));
            return;
        }
        const ApiResponse &response = responseOf(result);
        qCDebug(serviceApiLog).noquote()
            << QStringLiteral("SD:Http获取当前用户信息：") + response.toText() +
                   QStringLiteral("   response.statusCode-----") +
                   QString::number(response.statusCode) + QLatin1Char(' ');
        const JsonValue answer = response.object();
        if (response.statusCode != 200 || !service_answer::retIsOne(answer)) {
            OverlayRequests::instance().toast(
                formatCodedMessage(QStringLiteral("用户信息："), error_code::AU11));
            done(Answer(std::nullopt));
            return;
        }
        std::optional<UserInfo> info;
        try {
            info = UserInfo::fromServiceJson(answer.value(QStringLiteral("data")));
        } catch (...) {
            done(Answer::failure(std::current_exception()));
            return;
        }
        AccountState::instance().setUserInfo(info);
        done(Answer(info));
    });
}

} // namespace talv
