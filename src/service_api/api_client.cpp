#include "service_api/api_client.h"
#include "service_api/log_category.h"

#include "base/timings.h"
#include "records/service_slot.h"
#include "service_api/api_endpoints.h"
#include "service_api/api_log_interceptor.h"
#include "service_api/auth_service.h"
#include "service_api/deployment_settings.h"
#include "service_api/error_codes.h"
#include "service_api/error_report_interceptor.h"
#include "service_api/retry_interceptor.h"
#include "service_api/token_guard_interceptor.h"
#include "service_api/url_policy.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace talv {

namespace {

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

} // namespace

ApiClient::ApiClient(QString defaultBaseUrl, HttpClient::TransportFactory transports,
                     QObject *parent)
    : QObject(parent), m_defaultBaseUrl(std::move(defaultBaseUrl)),
      m_http(new HttpClient(std::move(transports), this))
{
    // Login and the two QR-login steps, and registration with its e-mail code: people who are
    // not signed in send them. The token refresh carries its own credential (the refresh token),
    // so a stored refresh token can bring back a session whose access token is no longer usable.
    m_tokenWhitelist = {
        QStringLiteral("auth/login"),       QStringLiteral("qr_login/generate"),
        QStringLiteral("qr_login/status"),  QStringLiteral("auth/register"),
        QStringLiteral("auth/send_verify"), QStringLiteral("auth/refresh"),
    };
}

ApiClient &ApiClient::instance()
{
    return ServiceSlot<ApiClient>::get("ApiClient");
}

std::unique_ptr<ApiClient> ApiClient::create(HttpClient::TransportFactory transports)
{
    auto client =
        std::make_unique<ApiClient>(deploymentSettings().apiBaseUrl(), std::move(transports));
    AuthService::attachTo(*client);
    return client;
}

bool ApiClient::configure(const QString &baseUrl, std::function<void()> done)
{
    if (!baseUrl.isEmpty() && !isSecureOrLoopbackUrl(baseUrl)) {
        qCWarning(serviceApiLog).noquote()
            << "[ApiClient] base URL refused (needs https with a host, or http on loopback):"
            << baseUrl;
        return false;
    }
    print(QStringLiteral("设置baseUrl--------------") + baseUrl);

    m_http->resetTransport();
    HttpBaseOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeout = timings().apiTimeout;
    options.receiveTimeout = timings().apiTimeout;
    options.headers.set("Content-Type", "application/json");
    options.headers.set("User-Agent", userAgent());
    options.followRedirects = true;
    options.validateStatus = [](int) { return true; };
    m_http->setOptions(std::move(options));

    QPointer<ApiClient> self(this);
    auto report = std::make_shared<ErrorReportInterceptor>(
        [self] {
            if (!self)
                return ErrorReportInterceptor::BaseUrls{};
            return ErrorReportInterceptor::BaseUrls{self->m_defaultBaseUrl, self->m_primaryUrl,
                                                    self->m_secondaryUrl};
        },
        [self](const ApiFailure &failure, const QString &message) {
            if (self)
                self->failover(failure, message);
        },
        [self](const ApiFailure &failure, const QString &message) {
            if (self)
                self->onUnauthorized(failure, message);
        });
    auto retry = std::make_shared<RetryInterceptor>(
        m_http, 2, timings().apiRetryBaseDelay, [self] { return self && self->m_needsRelogin; });
    auto log = std::make_shared<ApiLogInterceptor>(QStringLiteral("ApiRequest"), 800);
    auto guard = std::make_shared<TokenGuardInterceptor>(
        [self] { return self && self->m_tokenInvalid; }, m_tokenWhitelist);
    m_http->setInterceptors({report, retry, log, guard});
    emit baseUrlChanged(baseUrl);

    requestToken([self, done](std::optional<QString> token) {
        if (!self)
            return;
        print(QStringLiteral("设置http的token！！！！--------------") +
              (token ? QStringLiteral("******") : QStringLiteral("null")));
        if (!token) {
            self->m_tokenInvalid = true;
            print(QStringLiteral("长时间未登录了，token无法刷新 ，需要退回到登录页"));
            if (self->m_preferenceWriter)
                self->m_preferenceWriter(QStringLiteral("login_action"), QStringLiteral("0"));
        } else {
            self->setToken(*token);
        }
        if (done)
            done();
    });
    return true;
}

bool ApiClient::setRemoteEnabled(bool enabled, std::function<void()> done)
{
    m_useRemoteEndpoints = enabled;
    return configure(enabled ? m_primaryUrl : m_defaultBaseUrl, std::move(done));
}

bool ApiClient::applyMode(Mode mode, std::function<void()> done)
{
    if (mode == Mode::rule && !m_primaryUrl.isEmpty())
        return configure(m_primaryUrl, std::move(done));
    return configure(m_defaultBaseUrl, std::move(done));
}

void ApiClient::setToken(const QString &token)
{
    setAuthHeader(token);
    m_needsRelogin = false;
    m_tokenInvalid = false;
}

void ApiClient::setAuthHeader(const QString &token)
{
    m_http->setHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
}

void ApiClient::clearToken()
{
    m_http->removeHeader("Authorization");
    m_needsRelogin = false;
    m_tokenInvalid = true;
}

QString ApiClient::currentBaseUrl() const
{
    const QString base = m_http->options().baseUrl;
    return base.isEmpty() ? m_defaultBaseUrl : base;
}

void ApiClient::get(const QString &path, const ApiCallOptions &options, QObject *context,
                    ApiCallback callback)
{
    m_http->get(path, options, context, [callback = std::move(callback)](const ApiResult &result) {
        if (!result.ok())
            logApiError(result.error());
        if (callback)
            callback(result);
    });
}

void ApiClient::post(const QString &path, std::optional<JsonValue> data,
                     const ApiCallOptions &options, QObject *context, ApiCallback callback)
{
    m_http->post(path, std::move(data), options, context,
                 [callback = std::move(callback)](const ApiResult &result) {
                     if (!result.ok())
                         logApiError(result.error());
                     if (callback)
                         callback(result);
                 });
}

void ApiClient::failover(const ApiFailure &failure, const QString &)
{
    print(QStringLiteral("请求error会掉"));
    if (!m_useRemoteEndpoints)
        return;
    const QString base = m_http->options().baseUrl;
    // Only a failure on the base URL in use moves on: requests that were on their way to it when
    // an earlier failure moved on failed there, not here.
    if (!failure.request || ErrorReportInterceptor::trimTrailingSlashes(failure.request->baseUrl) !=
                                ErrorReportInterceptor::trimTrailingSlashes(base))
        return;
    if (base == m_primaryUrl) {
        if (m_primaryUrl == m_secondaryUrl) {
            configure(m_defaultBaseUrl);
        } else {
            configure(m_secondaryUrl);
            print(QStringLiteral("更新second proxy"));
        }
    } else if (base == m_secondaryUrl) {
        configure(m_defaultBaseUrl);
        m_useRemoteEndpoints = false;
        print(QStringLiteral("更新product proxy:") + currentBaseUrl() +
              QStringLiteral("-------productUrl:") + m_defaultBaseUrl);
    }
}

void ApiClient::onUnauthorized(const ApiFailure &, const QString &)
{
    print(QStringLiteral("运行期间401了，需要重新刷新token！！！！！！！！！！！"));
    QPointer<ApiClient> self(this);
    requestToken([self](std::optional<QString> token) {
        if (!self)
            return;
        if (!token) {
            self->m_needsRelogin = true;
            print(QStringLiteral("运行期间获取token失败--------------需要返回到登录页"));
            emit self->reloginNeeded();
        } else {
            self->setToken(*token);
        }
    });
}

void ApiClient::requestToken(std::function<void(std::optional<QString>)> done)
{
    if (!m_tokenSource) {
        done(std::nullopt);
        return;
    }
    auto called = std::make_shared<bool>(false);
    try {
        m_tokenSource([done, called](std::optional<QString> token) {
            if (*called)
                return;
            *called = true;
            done(std::move(token));
        });
    } catch (const std::exception &e) {
        qCWarning(serviceApiLog).noquote() << "[ApiClient] token lookup failed:" << e.what();
        if (!*called) {
            *called = true;
            done(std::nullopt);
        }
    }
}

} // namespace talv
