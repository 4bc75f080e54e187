#pragma once

#include "records/enums.h"
#include "service_api/plan_summary.h"
#include "service_api/user_info.h"
#include "service_api/vpn_package_info.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace talv {

// The account data of the process: the signed-in user, the plan usage and the subscription link,
// and the notices about them. The process-wide state holds these fields; until it exists this
// object is their one home, and the state can take them over without changing the callers.
//
// `appMessage` is the notice that the user or plan data changed (user controller, screens);
// `signedOut` tells every account activity (QR polling, heartbeat, controllers) that the session
// ended.
class AccountState final : public QObject
{
    Q_OBJECT
public:
    // The one of the process, built by start-up (tests build their own).
    static AccountState &instance();

    AccountState() = default;

    [[nodiscard]] const std::optional<UserInfo> &userInfo() const { return m_userInfo; }
    // Stores the user, then emits `appMessage(userInfo)`.
    void setUserInfo(std::optional<UserInfo> info);
    [[nodiscard]] const std::optional<VpnPackageInfo> &vpnPackageInfo() const
    {
        return m_vpnPackageInfo;
    }
    void setVpnPackageInfo(std::optional<VpnPackageInfo> info)
    {
        m_vpnPackageInfo = std::move(info);
    }
    [[nodiscard]] const QString &subscriptionLink() const { return m_subscriptionLink; }
    void setSubscriptionLink(const QString &link) { m_subscriptionLink = link; }

    // A plan is active when the usage is known and its class is above 0.
    [[nodiscard]] bool planActive() const
    {
        return m_vpnPackageInfo && m_vpnPackageInfo->planClass > 0;
    }

    // The last plan load failed: nothing is known of the plan until one succeeds.
    [[nodiscard]] bool planLoadFailed() const { return m_planLoadFailed; }
    void setPlanLoadFailed(bool failed) { m_planLoadFailed = failed; }
    // Emits `planLoaded(summary)`: a plan load succeeded.
    void announcePlan(const PlanSummary &summary);

    // Emits `appMessage(type)`: the data of that kind was fetched anew.
    void notifyChanged(MessageType type);
    // What the requests of the current session are tied to (as their context): when the session
    // ends it goes, and with it every answer still on its way, so nothing of a session that ended
    // is stored or shown after it.
    [[nodiscard]] QObject *sessionScope();
    // Forgets the user, the plan and the link and drops the session's requests, then emits
    // `signedOut`.
    void endSession();
    // Tests: forget everything without a notice.
    void reset();

signals:
    void appMessage(talv::MessageType type);
    // What the plan cards show, after each successful plan load.
    void planLoaded(const talv::PlanSummary &summary);
    void signedOut();

private:
    std::optional<UserInfo> m_userInfo;
    std::optional<VpnPackageInfo> m_vpnPackageInfo;
    QString m_subscriptionLink;
    bool m_planLoadFailed = false;
    std::unique_ptr<QObject> m_sessionScope;
};

} // namespace talv
