#pragma once

#include "base/done.h"
#include "service_api/vpn_package_info.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace talv {

class ApiClient;

// Reads the plan and its traffic (GET /user/usage).
class PlanUsageApi final : public QObject
{
    Q_OBJECT
public:
    explicit PlanUsageApi(ApiClient &client, QObject *parent = nullptr);

    // Status 200 with "ret" 1: the usage record, after the account state told
    // `appMessage(vpnPackageInfo)`. Any other answer shows "套餐信息：" coded AU11 and gives none.
    // A "data" object that is not a usage record, or an HTTP failure, is an error. The caller
    // decides whether the record is kept in the account state.
    void fetchUsage(Done<std::optional<VpnPackageInfo>> done);

private:
    QPointer<ApiClient> m_client;
};

} // namespace talv
