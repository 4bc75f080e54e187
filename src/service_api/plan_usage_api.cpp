#include "service_api/plan_usage_api.h"

#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/fetch_record.h"

namespace talv {

PlanUsageApi::PlanUsageApi(ApiClient &client, QObject *parent) : QObject(parent), m_client(&client)
{
}

void PlanUsageApi::fetchUsage(Done<std::optional<VpnPackageInfo>> done)
{
    fetchRecord<VpnPackageInfo>(
        m_client, this, {ApiEndpoints::userUsage().path, QStringLiteral("套餐信息："), {}},
        [](const VpnPackageInfo &) {
            AccountState::instance().notifyChanged(MessageType::vpnPackageInfo);
        },
        std::move(done));
}

} // namespace talv
