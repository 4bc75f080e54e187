#pragma once

#include "base/done.h"
#include "records/json_value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace talv {

class ApiClient;

// The account operations of the service API: e-mail login, registration with the e-mail code,
// and the token life cycle (read the stored token, check it, refresh it, store new tokens).
// Tokens are kept only in the secret store; what is printed is masked.
//
// An instance holds nothing but its client; every reply is dropped once the instance is gone.
class AuthService final : public QObject
{
    Q_OBJECT
public:
    using TokenDone = std::function<void(const std::optional<QString> &token)>;

    explicit AuthService(ApiClient &client, QObject *parent = nullptr);

    // Plugs the token lookup and the preference writes into the client.
    static void attachTo(ApiClient &client);

    // POST /auth/login. A 200 answer with an access token signs the client in (Authorization
    // header, stored tokens) before `done` runs. The answer body: a JSON object, or none without
    // a body; any other body is an error, and so is an HTTP failure.
    void login(const QString &email, const QString &password, Done<std::optional<JsonValue>> done);
    // POST /auth/register; true exactly when the answer's "ret" is 1. The answer is JSON text
    // (whatever its label); an answer that is not a JSON object is an error.
    void registerAccount(const QString &email, const QString &password,
                         const QString &repeatPassword, const QString &emailCode, Done<bool> done);
    // POST /auth/send_verify, read the same way.
    void sendVerifyCode(const QString &email, Done<bool> done);

    // The stored access token when the service accepts it, else a refreshed one, else none.
    void getValidToken(TokenDone done);
    // GET /user/profile with the token in the Authorization header: a success for 200 and "ret"
    // 1. While the client has no usable token its guard would refuse the check, so none is sent
    // and the check fails (the refresh then decides).
    void verifyToken(const QString &token, Done<> done);
    // POST /auth/refresh with the stored refresh token; stores the new access token (and a new
    // refresh token when the answer rotates it).
    void refreshToken(Done<> done);
    void saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken,
                    Done<> done);

    // Ends the session: "login_action" "0", the Authorization header dropped, the stored tokens
    // and the saved password removed, the account data forgotten and `AccountState::signedOut`
    // emitted (which stops QR polling and the heartbeat). The saved e-mail stays. `done` fails
    // when the secrets could not all be removed.
    void logout(Done<> done = {});

private:
    // The new access token, stored.
    void refreshAccessToken(Done<QString> done);
    void postForFlag(const QString &path, const JsonValue &body, Done<bool> done);

    QPointer<ApiClient> m_client;
};

} // namespace talv
