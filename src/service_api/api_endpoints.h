#pragma once

#include "records/json_value.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace talv {

// One endpoint of the service API: its method, its path under the base URL, the request body keys
// in the order they are sent, and the answer keys the client reads ("data.x" is the key x of the
// answer's "data" object).
struct ApiEndpoint
{
    QByteArray method;
    QString path;
    QStringList bodyKeys;
    QStringList answerKeys;
    bool answerIsText = false; // the answer is read as text holding JSON

    // The request body: `bodyKeys` paired with `values` in order. Throws std::invalid_argument
    // when the number of values differs from the number of keys.
    [[nodiscard]] JsonValue body(std::initializer_list<JsonValue> values) const;
    // The path followed by "?key=value" with the value percent-encoded.
    [[nodiscard]] QString pathWithQuery(const QString &key, const QString &value) const;
};

// The service API as the client uses it.
class ApiEndpoints final
{
public:
    static const ApiEndpoint &login();
    static const ApiEndpoint &registerAccount();
    static const ApiEndpoint &sendVerifyCode();
    static const ApiEndpoint &refreshToken();
    static const ApiEndpoint &userProfile();
    static const ApiEndpoint &userUsage();
    static const ApiEndpoint &userSubscription();
    static const ApiEndpoint &windowsVersion();
    static const ApiEndpoint &heartbeat();
    static const ApiEndpoint &qrLoginGenerate();
    static const ApiEndpoint &qrLoginStatus();
    static const ApiEndpoint &qrLoginVerify();

    // All of them, in the order above.
    static const QList<ApiEndpoint> &all();

    // "/qr_login/status?device_code=<code>", the code percent-encoded.
    static QString qrLoginStatusPath(const QString &deviceCode);

    // The fixed path of the API under its host.
    static QString basePath() { return QStringLiteral("/api/v1"); }
};

} // namespace talv
