#pragma once

#include "base/done.h"
#include "records/enums.h"
#include "records/json_value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace talv {

class ApiClient;
class QrPoll;

// A login code issued by the service for this machine.
struct QrCode
{
    QString deviceCode;
    int timeoutSeconds = 0;
};

// The service's answer to one status check.
struct QrStatusAnswer
{
    QrcodeLoginStatus status = QrcodeLoginStatus::pending;
    QString accessToken;  // set when confirmed
    QString refreshToken; // set when confirmed
};

// The QR login exchange: this machine asks for a code, shows it, and polls its status until the
// phone client (signed in) confirms it; the phone side sends the confirmation. Device codes and
// tokens are never printed unmasked.
class QrLoginService final : public QObject
{
    Q_OBJECT
public:
    explicit QrLoginService(ApiClient &client, QObject *parent = nullptr);

    // POST /qr_login/generate. The answer must carry a device code (a text that is not empty) and
    // "expire_time" as a whole number of seconds; anything else is an error.
    void generate(Done<QrCode> done);
    // GET /qr_login/status (silently: no toast). "confirmed" signs this machine in (tokens
    // stored, "login_action" "1", the client's token set) before success is answered;
    // "expired" answers timeout; anything else pending. A confirmed answer whose tokens are not
    // texts is an error.
    void checkStatus(const QString &deviceCode, Done<QrcodeLoginStatus> done);
    // Checks the status every `Timings::qrPollInterval`, the first check one interval after the
    // start. The first confirmed answer stops the poll, signs in and runs `onSuccess` once; failed
    // checks and other answers leave it running. The poll belongs to `parent`.
    QrPoll *startPolling(const QString &deviceCode, std::function<void()> onSuccess,
                         QObject *parent);
    // The phone side: POST /qr_login/verify with the code and this client's usable token (null
    // without one). The answer body is the result.
    void confirm(const QString &deviceCode, Done<JsonValue> done);

    // Parts of checkStatus that the poll uses.
    void fetchStatus(const QString &deviceCode, QObject *context, Done<QrStatusAnswer> done);
    void storeSignIn(const QrStatusAnswer &answer, std::function<void()> done);

private:
    QPointer<ApiClient> m_client;
};

} // namespace talv
