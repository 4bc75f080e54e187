#include "service_api/subscription_api.h"
#include "service_api/log_category.h"

#include "records/json_codec.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/deployment_settings.h"
#include "service_api/error_codes.h"
#include "service_api/overlay_requests.h"
#include "service_api/service_answer.h"

#include <QDebug>

namespace talv {

SubscriptionApi::SubscriptionApi(ApiClient &client, QObject *parent)
    : SubscriptionApi(client, deploymentSettings().subscriptionOrigin, parent)
{
}

SubscriptionApi::SubscriptionApi(ApiClient &client, QString defaultSubscriptionHost,
                                 QObject *parent)
    : QObject(parent), m_client(&client), m_defaultHost(std::move(defaultSubscriptionHost))
{
    while (m_defaultHost.endsWith(QLatin1Char('/')))
        m_defaultHost.chop(1);
}

void SubscriptionApi::fetchSubscriptionLink(Done<QString> done)
{
    if (!m_client) {
        done(otherError(QStringLiteral("the API client is gone")));
        return;
    }
    m_client->get(ApiEndpoints::userSubscription().path, {}, this, [done](const ApiResult &result) {
        if (!result.ok()) {
            done(apiError(result.error()));
            return;
        }
        const ApiResponse &response = result.value();
        const JsonValue answer = response.object();
        const JsonValue link =
            answer.value(QStringLiteral("data")).value(QStringLiteral("relay_subscription_link"));
        if (response.statusCode != 200 || !service_answer::retIsOne(answer) || !link.isString()) {
            OverlayRequests::instance().toast(
                formatCodedMessage(QStringLiteral("订阅失败："), error_code::SB01));
            done(Result<QString>(QString()));
            return;
        }
        done(Result<QString>(link.toString()));
    });
}

QString SubscriptionApi::rewriteSubscriptionHost(const QString &link) const
{
    if (!m_client || !m_client->useRemoteEndpoints() || m_defaultHost.isEmpty() ||
        m_client->currentBaseUrl() == m_client->defaultBaseUrl())
        return link;
    QString rewritten = link;
    rewritten.replace(m_defaultHost, m_client->currentBaseUrl());
    qCDebug(serviceApiLog).noquote() << QStringLiteral("获取节点的link：") + textMask();
    return rewritten;
}

} // namespace talv
