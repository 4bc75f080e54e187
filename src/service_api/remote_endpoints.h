#pragma once

#include "service_api/deployment_settings.h"
#include "service_api/http_client.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace talv {

class ApiClient;

// The start-up choice of the service API's base URL: for a machine located in "CN" the enciphered
// remote endpoint document names a primary and a secondary URL; everywhere else, and whenever the
// document cannot be used, the built-in default is used. URLs from the document are taken only
// when both are https with a host (or http on a loopback host). Its requests go through
// connection pools of the client's transport factory.
class RemoteEndpoints final : public QObject
{
    Q_OBJECT
public:
    RemoteEndpoints(ApiClient &client, DeploymentSettings settings, QObject *parent = nullptr);

    // Starts the location lookup of the start-up step now, so that its answer may be there by the
    // time the step runs; the step takes it then. Without it the step asks itself.
    void lookUpLocationAhead();
    // The start-up step; `done` runs once the client is configured.
    void configureApiEndpoint(std::function<void()> done);
    // Fetches and opens the document, then configures the client with its primary URL or, on
    // any failure, with the default.
    void loadRemoteEndpoints(std::function<void()> done);

private:
    void useDefault(const std::function<void()> &done);
    void finishWith(const QByteArray &body, bool labelledJson, const std::function<void()> &done);

    void chooseFor(const QString &countryCode, const std::function<void()> &done);

    QPointer<ApiClient> m_client;
    HttpClient::TransportFactory m_transports;
    DeploymentSettings m_settings;
    // The lookup under way, its answer until a step takes it, and the steps waiting for it.
    bool m_lookingUp = false;
    std::optional<QString> m_countryCode;
    std::vector<std::function<void(const QString &)>> m_waiting;
};

} // namespace talv
