#pragma once

#include "records/enums.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace talv {

class ApiClient;
class AuthService;
class QrLoginService;
class QrPoll;

// The values of the login forms (e-mail, password) and the QR login state the login screens show:
// the QR content, its validity in minutes, a countdown and the status poll.
//
// What the screens do in reply comes through signals: `changed` (redraw), `homeRequested` (a
// login succeeded: show the home screen). Toasts and the loading overlay go through
// OverlayRequests.
class LoginController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString qrContent READ qrContent NOTIFY changed)
    Q_PROPERTY(int qrMinutes READ qrMinutes NOTIFY changed)
public:
    using DeviceTypeSource = std::function<TalvDeviceType()>;
    using Callback = std::function<void()>;

    // The longest time the loading overlay of a login stays up.
    static constexpr std::chrono::milliseconds loginOverlayTime{3000};

    explicit LoginController(ApiClient &client, QObject *parent = nullptr);
    ~LoginController() override;

    // Where the device type comes from (the desktop's by default).
    void setDeviceTypeSource(DeviceTypeSource source) { m_deviceType = std::move(source); }

    [[nodiscard]] const QString &email() const { return m_email; }
    void setEmail(const QString &email);
    [[nodiscard]] const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    [[nodiscard]] const QString &qrContent() const { return m_qrContent; }
    [[nodiscard]] int qrMinutes() const { return m_qrMinutes; }
    // The last code request failed: no code is shown and none is polled until a new start.
    [[nodiscard]] bool qrFailed() const { return m_qrFailed; }

    // Set by the login screen; run when the QR code expires / the QR login succeeded.
    void setQrExpiredCallback(Callback callback) { m_qrExpiredCallback = std::move(callback); }
    void setQrConfirmedCallback(Callback callback) { m_qrConfirmedCallback = std::move(callback); }

    [[nodiscard]] bool isQrPolling() const;
    [[nodiscard]] bool isQrCountingDown() const;

    // The registry's initialisation: the saved credentials, then a QR login (neither awaited).
    void onInit();

    // An empty e-mail or password shows its toast and gives false.
    bool validate();
    // Fills the e-mail from the preferences and the password from the secret store.
    void loadSavedCredentials(Callback done = {});
    // Signs in with the form's values. A rejection by the service runs `onRejected`; success
    // records the sign-in, stops the QR login and emits `homeRequested`. `done` runs at the end
    // in every case.
    void login(Callback onRejected = {}, Callback done = {});

    // On a desktop or television while not signed in: a new code, its countdown and its poll,
    // replacing those of an earlier code; a failed request sets qrFailed (notified), which the
    // next start clears. `done` runs when the code is shown or the call ended.
    void startQrLogin(Callback done = {});
    // A countdown of `totalSeconds` ticks (`Timings::qrCountdownTick`); on the tick that passes
    // it, the QR login stops and the expired callback runs.
    void startQrCountdown(int totalSeconds);
    // The phone side of a QR login: confirms the code of a desktop or television that was
    // scanned, sending its device code with this client's token; the answer is not waited for
    // (a failed request is reported by the API client). A code without a device code cannot be
    // confirmed: the user is told so and nothing is sent.
    void confirmQrLogin(const std::optional<QString> &deviceCode);
    // The text shown for a scanned login code without a device code.
    static QString noDeviceCodeText();

    // The QR login was confirmed: the confirmed callback runs and the QR login stops (nothing
    // happens while no callback is set).
    void onQrConfirmed();

signals:
    void emailChanged();
    void passwordChanged();
    void changed();
    void homeRequested();

private:
    void stopCountdown();
    void stopPoll();
    // Stops the countdown and the poll and drops the answer of a code still being made.
    void stopQrLogin();
    void runCallback(const Callback &callback, const char *what);

    QPointer<ApiClient> m_client;
    AuthService *m_auth;
    QrLoginService *m_qr;
    DeviceTypeSource m_deviceType;
    QString m_email;
    QString m_password;
    QString m_qrContent;
    int m_qrMinutes = 5;
    bool m_qrFailed = false;
    Callback m_qrExpiredCallback;
    Callback m_qrConfirmedCallback;
    QPointer<QTimer> m_qrCountdownTimer;
    QPointer<QrPoll> m_qrPoll;
    int m_qrGeneration = 0;
};

} // namespace talv
