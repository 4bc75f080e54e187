#include "service_api/api_endpoints.h"

#include <QUrl>

#include <stdexcept>

namespace talv {

namespace {

QStringList keyList(std::initializer_list<const char *> keys)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(keys.size()));
    for (const char *key : keys)
        list.append(QString::fromLatin1(key));
    return list;
}

ApiEndpoint endpoint(const char *method, const char *path, std::initializer_list<const char *> body,
                     std::initializer_list<const char *> answer, bool answerIsText = false)
{
    return ApiEndpoint{QByteArray(method), QString::fromLatin1(path), keyList(body),
                       keyList(answer), answerIsText};
}

} // namespace

JsonValue ApiEndpoint::body(std::initializer_list<JsonValue> values) const
{
    if (values.size() != static_cast<size_t>(bodyKeys.size()))
        throw std::invalid_argument("wrong number of body values for " + path.toStdString());
    JsonObjectBuilder builder;
    auto value = values.begin();
    for (const QString &key : bodyKeys)
        builder.add(key, *value++);
    return builder.build();
}

QString ApiEndpoint::pathWithQuery(const QString &key, const QString &value) const
{
    return path + QLatin1Char('?') + key + QLatin1Char('=') +
           QString::fromLatin1(QUrl::toPercentEncoding(value));
}

const ApiEndpoint &ApiEndpoints::login()
{
    static const ApiEndpoint e = endpoint("POST", "/auth/login", {"email", "passwd"},
                                          {"ret", "access_token", "refresh_token"});
    return e;
}

const ApiEndpoint &ApiEndpoints::registerAccount()
{
    static const ApiEndpoint e = endpoint(
        "POST", "/auth/register", {"email", "passwd", "repasswd", "emailcode"}, {"ret"}, true);
    return e;
}

const ApiEndpoint &ApiEndpoints::sendVerifyCode()
{
    static const ApiEndpoint e = endpoint("POST", "/auth/send_verify", {"email"}, {"ret"}, true);
    return e;
}

const ApiEndpoint &ApiEndpoints::refreshToken()
{
    static const ApiEndpoint e =
        endpoint("POST", "/auth/refresh", {"refresh_token"}, {"access_token"});
    return e;
}

const ApiEndpoint &ApiEndpoints::userProfile()
{
    static const ApiEndpoint e =
        endpoint("GET", "/user/profile", {},
                 {"ret", "data.id", "data.email", "data.username", "data.class",
                  "data.class_expire", "data.unused_traffic", "data.total_traffic"});
    return e;
}

const ApiEndpoint &ApiEndpoints::userUsage()
{
    static const ApiEndpoint e =
        endpoint("GET", "/user/usage", {},
                 {"ret", "data.class", "data.class_expire", "data.unused_traffic",
                  "data.last_used_traffic", "data.today_used_traffic", "data.total_traffic",
                  "data.unused_traffic_percent", "data.node_speedlimit", "data.node_iplimit"});
    return e;
}

const ApiEndpoint &ApiEndpoints::userSubscription()
{
    static const ApiEndpoint e =
        endpoint("GET", "/user/sub", {}, {"ret", "data.relay_subscription_link"});
    return e;
}

const ApiEndpoint &ApiEndpoints::windowsVersion()
{
    static const ApiEndpoint e = endpoint("GET", "/user/version/windows", {},
                                          {"ret", "data.download_url", "data.force_update"});
    return e;
}

const ApiEndpoint &ApiEndpoints::heartbeat()
{
    static const ApiEndpoint e = endpoint("POST", "/user/heartbeat",
                                          {"user_id", "platform", "app_version", "current_ip",
                                           "device_model", "device_brand", "selected_node"},
                                          {});
    return e;
}

const ApiEndpoint &ApiEndpoints::qrLoginGenerate()
{
    static const ApiEndpoint e =
        endpoint("POST", "/qr_login/generate", {}, {"device_code", "expire_time"});
    return e;
}

const ApiEndpoint &ApiEndpoints::qrLoginStatus()
{
    static const ApiEndpoint e =
        endpoint("GET", "/qr_login/status", {}, {"status", "access_token", "refresh_token"});
    return e;
}

const ApiEndpoint &ApiEndpoints::qrLoginVerify()
{
    static const ApiEndpoint e =
        endpoint("POST", "/qr_login/verify", {"device_code", "jwt_token"}, {});
    return e;
}

const QList<ApiEndpoint> &ApiEndpoints::all()
{
    static const QList<ApiEndpoint> list{
        login(),       registerAccount(), sendVerifyCode(),   refreshToken(),
        userProfile(), userUsage(),       userSubscription(), windowsVersion(),
        heartbeat(),   qrLoginGenerate(), qrLoginStatus(),    qrLoginVerify()};
    return list;
}

QString ApiEndpoints::qrLoginStatusPath(const QString &deviceCode)
{
    return qrLoginStatus().pathWithQuery(QStringLiteral("device_code"), deviceCode);
}

} // namespace talv
