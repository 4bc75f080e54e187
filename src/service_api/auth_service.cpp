#include "service_api/auth_service.h"
#include "service_api/log_category.h"

#include "base/timings.h"
#include "platform/secret_store.h"
#include "service_api/account_state.h"
#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/error_codes.h"
#include "service_api/overlay_requests.h"
#include "service_api/secret_mask.h"
#include "service_api/service_answer.h"

#include <QDebug>

namespace talv {

namespace {

void print(const QString &line)
{
    qCDebug(serviceApiLog).noquote() << line;
}

QString masked(const std::optional<QString> &secret)
{
    return secret ? textMask() : QStringLiteral("null");
}

void toastRefreshFailed()
{
    OverlayRequests::instance().toast(
        formatCodedMessage(QStringLiteral("登录失败："), error_code::AU02));
}

} // namespace

AuthService::AuthService(ApiClient &client, QObject *parent) : QObject(parent), m_client(&client) {}

void AuthService::attachTo(ApiClient &client)
{
    QPointer<ApiClient> target(&client);
    client.setTokenSource([target](std::function<void(std::optional<QString>)> done) {
        if (!target) {
            done(std::nullopt);
            return;
        }
        auto *auth = new AuthService(*target, target.data());
        auth->getValidToken([auth, done](const std::optional<QString> &token) {
            auth->deleteLater();
            done(token);
        });
    });
    client.setPreferenceWriter(
        [](const QString &key, const QString &value) { AccountStore::setPreference(key, value); });
}

void AuthService::login(const QString &email, const QString &password,
                        Done<std::optional<JsonValue>> done)
{
    using Answer = Result<std::optional<JsonValue>>;
    if (!m_client) {
        done(otherError(QStringLiteral("the API client is gone")));
        return;
    }
    m_client->clearTokenInvalid();
    const ApiEndpoint &endpoint = ApiEndpoints::login();
    m_client->post(
        endpoint.path, endpoint.body({email, password}), {}, this,
        [this, done](const ApiResult &result) {
            if (!result.ok()) {
                done(apiError(result.error()));
                return;
            }
            const ApiResponse &response = result.value();
            std::optional<JsonValue> body;
            if (response.hasBody()) {
                if (!response.isJson || !response.json.isObject()) {
                    done(otherError(QStringLiteral("the login answer is not a JSON object")));
                    return;
                }
                body = response.json;
            }
            const auto accessToken =
                body ? service_answer::text(*body, QStringLiteral("access_token")) : std::nullopt;
            if (response.statusCode != 200 || !accessToken) {
                done(Answer(body));
                return;
            }
            if (m_client)
                m_client->setToken(*accessToken);
            saveTokens(*accessToken, service_answer::text(*body, QStringLiteral("refresh_token")),
                       [done, body](const Result<> &) { done(Answer(body)); });
        });
}

void AuthService::postForFlag(const QString &path, const JsonValue &body, Done<bool> done)
{
    if (!m_client) {
        done(otherError(QStringLiteral("the API client is gone")));
        return;
    }
    m_client->post(path, body, {}, this, [done](const ApiResult &result) {
        if (!result.ok()) {
            done(apiError(result.error()));
            return;
        }
        const auto answer = service_answer::objectOf(result.value());
        if (!answer) {
            done(otherError(QStringLiteral("the answer is not a JSON object")));
            return;
        }
        done(Result<bool>(service_answer::retIsOne(*answer)));
    });
}

void AuthService::registerAccount(const QString &email, const QString &password,
                                  const QString &repeatPassword, const QString &emailCode,
                                  Done<bool> done)
{
    const ApiEndpoint &endpoint = ApiEndpoints::registerAccount();
    postForFlag(endpoint.path, endpoint.body({email, password, repeatPassword, emailCode}),
                std::move(done));
}

void AuthService::sendVerifyCode(const QString &email, Done<bool> done)
{
    const ApiEndpoint &endpoint = ApiEndpoints::sendVerifyCode();
    postForFlag(endpoint.path, endpoint.body({email}), std::move(done));
}

void AuthService::getValidToken(TokenDone done)
{
    AccountStore::readAccessToken(this, [this, done](const std::optional<QString> &token) {
        print(QStringLiteral("本地的token----------") + masked(token));
        if (!token) {
            done(std::nullopt);
            return;
        }
        verifyToken(*token, [this, token, done](const Result<> &valid) {
            print(QStringLiteral("本地的token有效性----------") +
                  (valid ? QStringLiteral("true") : QStringLiteral("false")));
            if (valid) {
                done(token);
                return;
            }
            refreshAccessToken([done](const Result<QString> &refreshed) {
                done(refreshed ? std::optional<QString>(*refreshed) : std::nullopt);
            });
        });
    });
}

void AuthService::verifyToken(const QString &token, Done<> done)
{
    print(QStringLiteral("开始验证token------！！"));
    if (!m_client) {
        done(failed(QStringLiteral("the API client is gone")));
        return;
    }
    if (m_client->tokenInvalid()) {
        // The token guard would refuse the check and report the session as lost; the refresh,
        // which the guard lets through, decides instead.
        print(QStringLiteral("验证token------ skipped: the client holds no usable token"));
        done(failed(QStringLiteral("the client holds no usable token")));
        return;
    }
    m_client->setAuthHeader(token);
    m_client->get(ApiEndpoints::userProfile().path, {}, this, [done](const ApiResult &result) {
        if (!result.ok()) {
            print(QStringLiteral("验证令牌时发生错误: ") + result.error().toText());
            done(failed(result.error().toText()));
            return;
        }
        const ApiResponse &response = result.value();
        print(QStringLiteral("验证token------") + response.toText());
        if (response.statusCode == 200 && service_answer::retIsOne(response.object()))
            done(succeeded());
        else
            done(failed(QStringLiteral("the service did not accept the token")));
    });
}

void AuthService::refreshToken(Done<> done)
{
    refreshAccessToken([done](const Result<QString> &token) {
        done(token ? succeeded() : Result<>(token.error()));
    });
}

void AuthService::refreshAccessToken(Done<QString> done)
{
    AccountStore::readRefreshToken(this, [this, done](const std::optional<QString> &refreshToken) {
        if (!refreshToken || !m_client) {
            toastRefreshFailed();
            done(failed(QStringLiteral("no refresh token is stored")));
            return;
        }
        print(QStringLiteral("获取刷新token！！！！！！！！！！！！"));
        ApiCallOptions options;
        options.headers.set("Content-Type", "application/json");
        options.headers.set("User-Agent", ApiClient::userAgent());
        options.sendTimeout = timings().tokenRefreshTimeout;
        options.receiveTimeout = timings().tokenRefreshTimeout;
        options.validateStatus = [](int status) {
            return (status >= 200 && status < 300) || status == 301;
        };
        // A 301 is one of the refresh's answers (its body holds the token), not a redirect.
        options.followRedirects = false;
        const ApiEndpoint &endpoint = ApiEndpoints::refreshToken();
        m_client->post(
            endpoint.path, endpoint.body({*refreshToken}), options, this,
            [this, refreshToken, done](const ApiResult &result) {
                if (!result.ok()) {
                    print(QStringLiteral("刷新令牌时发生错误: ") + result.error().toText());
                    done(failed(result.error().toText()));
                    return;
                }
                const ApiResponse &response = result.value();
                if (response.statusCode != 200 && response.statusCode != 301) {
                    toastRefreshFailed();
                    done(failed(QStringLiteral("the refresh answered with status %1")
                                    .arg(response.statusCode)));
                    return;
                }
                const JsonValue answer = service_answer::objectOf(response).value_or(JsonValue());
                const auto accessToken =
                    service_answer::text(answer, QStringLiteral("access_token"));
                if (!accessToken) {
                    done(failed(QStringLiteral("the refresh answer holds no access token")));
                    return;
                }
                // A service that rotates refresh tokens sends the new one along; the old one is
                // then spent and must not stay stored.
                const QString nextRefresh =
                    service_answer::text(answer, QStringLiteral("refresh_token"))
                        .value_or(*refreshToken);
                saveTokens(*accessToken, nextRefresh,
                           [accessToken, done](const Result<> &) { done(*accessToken); });
            });
    });
}

void AuthService::saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken,
                             Done<> done)
{
    AccountStore::saveTokens(accessToken, refreshToken, this, [done](bool ok) {
        if (done)
            done(ok ? succeeded() : failed(QStringLiteral("the tokens could not be stored")));
    });
}

void AuthService::logout(Done<> done)
{
    AccountStore::setLoginAction(false);
    // The tokens go; the saved e-mail and password stay for the next sign-in.
    AccountStore::removeSecrets(
        {QLatin1String(SecretStore::accessTokenEntry),
         QLatin1String(SecretStore::refreshTokenEntry)},
        this, [done](bool ok) {
            if (!done)
                return;
            done(ok ? succeeded()
                    : failed(QStringLiteral("the stored tokens could not all be removed")));
        });
    if (m_client)
        m_client->clearToken();
    AccountState::instance().endSession();
}

} // namespace talv
