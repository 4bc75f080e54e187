#pragma once

#include "base/done.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace talv {

class ApiClient;

// The subscription link of the account's proxy profile (GET /user/sub).
class SubscriptionApi final : public QObject
{
    Q_OBJECT
public:
    // `defaultSubscriptionHost`: scheme and host of the service's subscription links, without a
    // trailing slash (the deployment's setting by default).
    explicit SubscriptionApi(ApiClient &client, QObject *parent = nullptr);
    SubscriptionApi(ApiClient &client, QString defaultSubscriptionHost, QObject *parent = nullptr);

    [[nodiscard]] const QString &defaultSubscriptionHost() const { return m_defaultHost; }

    // Status 200 with "ret" 1: the text at "data" → "relay_subscription_link". Otherwise the
    // toast "订阅失败：" coded SB01 and the empty text. An HTTP failure is an error.
    void fetchSubscriptionLink(Done<QString> done);
    // While the client uses a remote base URL, the default subscription host in the link is
    // replaced by that base URL; otherwise the link stays as it is.
    [[nodiscard]] QString rewriteSubscriptionHost(const QString &link) const;

private:
    QPointer<ApiClient> m_client;
    QString m_defaultHost;
};

} // namespace talv
