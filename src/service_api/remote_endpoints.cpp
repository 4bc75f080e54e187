#include "service_api/remote_endpoints.h"
#include "service_api/log_category.h"

#include "base/timings.h"
#include "service_api/api_client.h"
#include "service_api/ciphers.h"
#include "service_api/geo_ip_lookup.h"
#include "service_api/http_client.h"
#include "service_api/retry_interceptor.h"
#include "service_api/url_policy.h"

#include <QDateTime>
#include <QDebug>

#include <utility>

namespace talv {

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

} // namespace

RemoteEndpoints::RemoteEndpoints(ApiClient &client, DeploymentSettings settings, QObject *parent)
    : QObject(parent), m_client(&client), m_transports(client.httpClient().transports()),
      m_settings(std::move(settings))
{
}

void RemoteEndpoints::lookUpLocationAhead()
{
    if (m_lookingUp || m_countryCode)
        return;
    m_lookingUp = true;
    auto *lookup = new GeoIpLookup(m_settings.geoIpOrigin, m_transports, this);
    lookup->countryCode([this, lookup](const QString &code) {
        lookup->deleteLater();
        m_lookingUp = false;
        const auto waiting = std::exchange(m_waiting, {});
        if (waiting.empty())
            m_countryCode = code;
        for (const auto &choose : waiting)
            choose(code);
    });
}

void RemoteEndpoints::configureApiEndpoint(std::function<void()> done)
{
    lookUpLocationAhead();
    if (m_countryCode) {
        chooseFor(*std::exchange(m_countryCode, std::nullopt), done);
        return;
    }
    m_waiting.push_back([this, done](const QString &code) { chooseFor(code, done); });
}

void RemoteEndpoints::chooseFor(const QString &countryCode, const std::function<void()> &done)
{
    if (countryCode == QLatin1String("CN"))
        loadRemoteEndpoints(done);
    else
        useDefault(done);
}

void RemoteEndpoints::useDefault(const std::function<void()> &done)
{
    if (!m_client || !m_client->setRemoteEnabled(false, done)) {
        if (done)
            done();
    }
}

void RemoteEndpoints::loadRemoteEndpoints(std::function<void()> done)
{
    auto *http = new HttpClient(m_transports, this);
    HttpBaseOptions options;
    options.connectTimeout = timings().remoteConfigTimeout;
    options.receiveTimeout = timings().remoteConfigTimeout;
    options.headers.set("Content-Type", "application/json");
    options.headers.set("User-Agent", ApiClient::userAgent());
    http->setOptions(std::move(options));
    http->addInterceptor(
        std::make_shared<RetryInterceptor>(http, 3, timings().remoteConfigRetryBaseDelay));

    print(QStringLiteral("7777json下载开始----") + now());
    http->get(m_settings.remoteDocumentUrl, {}, this, [this, http, done](const ApiResult &result) {
        http->deleteLater();
        print(QStringLiteral("7777json下载完成----") + now());
        if (!result.ok()) {
            useDefault(done);
            return;
        }
        const ApiResponse &response = result.value();
        finishWith(response.bytes, response.isJson, done);
    });
}

void RemoteEndpoints::finishWith(const QByteArray &body, bool labelledJson,
                                 const std::function<void()> &done)
{
    // Only an answer labelled JSON holds the document; plain text is a failure of the fetch.
    const auto document = labelledJson ? JsonValue::parse(body) : std::nullopt;
    const JsonValue data = document ? document->value(QStringLiteral("data")) : JsonValue();
    if (!data.isString()) {
        useDefault(done);
        return;
    }
    std::optional<JsonValue> inner;
    const QByteArray pem = m_settings.readRsaKeyPem();
    const Result<RsaPrivateKey> key =
        pem.isEmpty() ? Result<RsaPrivateKey>(
                            failed(QStringLiteral("no RSA key file is set for this deployment")))
                      : RsaPrivateKey::fromPem(pem);
    if (key)
        inner = decryptEndpointDocument(data.toString(), *key);
    else
        qCWarning(serviceApiLog).noquote()
            << "[RemoteEndpoints] no key to open the document:" << key.error().message;
    const JsonValue ret = inner ? inner->value(QStringLiteral("ret")) : JsonValue();
    if (!inner || !ret.isNumber() || ret.toDouble() != 1.0) {
        useDefault(done);
        return;
    }
    const JsonValue urls = inner->value(QStringLiteral("data")).value(QStringLiteral("proxy_urls"));
    const JsonValue primary = urls.value(QStringLiteral("primary"));
    const JsonValue secondary = urls.value(QStringLiteral("secondary"));
    if (!primary.isString() || !secondary.isString() ||
        !isSecureOrLoopbackUrl(primary.toString()) ||
        !isSecureOrLoopbackUrl(secondary.toString())) {
        qCWarning(serviceApiLog).noquote()
            << "[RemoteEndpoints] the document's base URLs are not usable";
        useDefault(done);
        return;
    }
    print(QStringLiteral("获取api代理服务器地址：primary：") + primary.toString() +
          QStringLiteral(" secondary：") + secondary.toString() + QStringLiteral("---") + now());
    if (!m_client) {
        if (done)
            done();
        return;
    }
    m_client->setPrimaryUrl(primary.toString());
    m_client->setSecondaryUrl(secondary.toString());
    if (!m_client->setRemoteEnabled(true, done)) {
        if (done)
            done();
    }
}

} // namespace talv
