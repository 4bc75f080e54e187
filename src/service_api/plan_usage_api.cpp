#include "service_api/plan_usage_api.h"

#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/error_codes.h"
#include "service_api/overlay_requests.h"
#include "service_api/service_answer.h"

#include <stdexcept>

namespace talv {

PlanUsageApi::PlanUsageApi(ApiClient &client, QObject *parent) : QObject(parent), m_client(&client)
{
}

void PlanUsageApi::fetchUsage(OutcomeCallback<std::optional<VpnPackageInfo>> done)
{
    using Answer = Outcome<std::optional<VpnPackageInfo>>;
    if (!m_client) {
        done(
            Answer::failure(std::make_exception_ptr(std::runtime_error("the API client is gone"))));
        return;
    }
    m_client->get(ApiEndpoints::userUsage().path, {}, this, [done](const ApiResult &result) {
        if (!isResponse(result)) {
            done(Answer::failure(failureOf(result)));
            return;
        }
        const ApiResponse &response = responseOf(result);
        const JsonValue answer = response.object();
        if (response.statusCode != 200 || !service_answer::retIsOne(answer)) {
            OverlayRequests::instance().toast(
                formatCodedMessage(QStringLiteral("套餐信息："), error_code::AU11));
            done(Answer(std::nullopt));
            return;
        }
        std::optional<VpnPackageInfo> usage;
        try {
            usage = VpnPackageInfo::fromServiceJson(answer.value(QStringLiteral("data")));
        } catch (...) {
            done(Answer::failure(std::current_exception()));
            return;
        }
        AccountState::instance().notifyChanged(MessageType::vpnPackageInfo);
        done(Answer(usage));
    });
}

} // namespace talv
