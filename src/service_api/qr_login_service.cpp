#include "service_api/qr_login_service.h"
#include "service_api/log_category.h"

#include "service_api/account_store.h"
#include "service_api/api_client.h"
#include "service_api/api_endpoints.h"
#include "service_api/auth_service.h"
#include "service_api/error_codes.h"
#include "service_api/qr_poll.h"

#include <QDebug>

#include <climits>

namespace talv {

namespace {

Error fail(const char *what)
{
    return otherError(QString::fromUtf8(what));
}

} // namespace

QrLoginService::QrLoginService(ApiClient &client, QObject *parent)
    : QObject(parent), m_client(&client)
{
}

void QrLoginService::generate(Done<QrCode> done)
{
    if (!m_client) {
        done(fail("the API client is gone"));
        return;
    }
    m_client->post(ApiEndpoints::qrLoginGenerate().path, std::nullopt, {}, this,
                   [done](const ApiResult &result) {
                       if (!result.ok()) {
                           done(apiError(result.error()));
                           return;
                       }
                       const ApiResponse &response = result.value();
                       qCDebug(serviceApiLog).noquote()
                           << QStringLiteral("二维码接口返回：") + response.toText();
                       const JsonValue answer = response.object();
                       const JsonValue code = answer.value(QStringLiteral("device_code"));
                       const JsonValue expire = answer.value(QStringLiteral("expire_time"));
                       if (!code.isString() || code.toString().isEmpty()) {
                           done(fail("the QR code answer has no device code"));
                           return;
                       }
                       if (expire.type() != JsonValue::Type::Integer || expire.toInteger() < 0 ||
                           expire.toInteger() > INT_MAX) {
                           done(fail("the QR code answer has no whole expire_time"));
                           return;
                       }
                       done(Result<QrCode>(QrCode{code.toString(), int(expire.toInteger())}));
                   });
}

void QrLoginService::fetchStatus(const QString &deviceCode, QObject *context,
                                 Done<QrStatusAnswer> done)
{
    if (!m_client) {
        done(fail("the API client is gone"));
        return;
    }
    ApiCallOptions options;
    options.extra.insert(request_extra::silentToast, true);
    m_client->get(ApiEndpoints::qrLoginStatusPath(deviceCode), options, context,
                  [done](const ApiResult &result) {
                      if (!result.ok()) {
                          done(apiError(result.error()));
                          return;
                      }
                      const JsonValue answer = result.value().object();
                      const JsonValue status = answer.value(QStringLiteral("status"));
                      QrStatusAnswer parsed;
                      if (status == JsonValue("confirmed")) {
                          const JsonValue access = answer.value(QStringLiteral("access_token"));
                          const JsonValue refresh = answer.value(QStringLiteral("refresh_token"));
                          if (!access.isString() || access.toString().isEmpty() ||
                              !refresh.isString()) {
                              done(fail("the confirmed QR login carries no tokens"));
                              return;
                          }
                          parsed.status = QrcodeLoginStatus::success;
                          parsed.accessToken = access.toString();
                          parsed.refreshToken = refresh.toString();
                      } else if (status == JsonValue("expired")) {
                          parsed.status = QrcodeLoginStatus::timeout;
                      }
                      done(Result<QrStatusAnswer>(parsed));
                  });
}

void QrLoginService::storeSignIn(const QrStatusAnswer &answer, std::function<void()> done)
{
    AccountStore::setLoginAction(true);
    if (m_client)
        m_client->setToken(answer.accessToken);
    AccountStore::saveTokens(answer.accessToken, answer.refreshToken, this, [done](bool stored) {
        if (!stored)
            AccountStore::reportUnsavedSignIn();
        if (done)
            done();
    });
}

void QrLoginService::checkStatus(const QString &deviceCode, Done<QrcodeLoginStatus> done)
{
    fetchStatus(deviceCode, this, [this, done](const Result<QrStatusAnswer> &answer) {
        if (!answer.ok()) {
            done(answer.error());
            return;
        }
        if (answer->status != QrcodeLoginStatus::success) {
            done(Result<QrcodeLoginStatus>(answer->status));
            return;
        }
        storeSignIn(*answer,
                    [done] { done(Result<QrcodeLoginStatus>(QrcodeLoginStatus::success)); });
    });
}

QrPoll *QrLoginService::startPolling(const QString &deviceCode, std::function<void()> onSuccess,
                                     QObject *parent)
{
    return new QrPoll(*this, deviceCode, std::move(onSuccess), parent);
}

void QrLoginService::confirm(const QString &deviceCode, Done<JsonValue> done)
{
    if (!m_client) {
        done(fail("the API client is gone"));
        return;
    }
    auto *auth = new AuthService(*m_client, this);
    auth->getValidToken([this, auth, deviceCode, done](const std::optional<QString> &token) {
        auth->deleteLater();
        if (!m_client) {
            done(fail("the API client is gone"));
            return;
        }
        const ApiEndpoint &endpoint = ApiEndpoints::qrLoginVerify();
        m_client->post(endpoint.path,
                       endpoint.body({deviceCode, token ? JsonValue(*token) : JsonValue()}), {},
                       this, [done](const ApiResult &result) {
                           if (!result.ok())
                               done(apiError(result.error()));
                           else
                               done(Result<JsonValue>(result.value().json));
                       });
    });
}

} // namespace talv
