#pragma once

#include "base/done.h"

#include <QObject>
#include <QString>

namespace talv {

class ApiClient;
class AuthService;

// The values of the registration forms. `countdownTriggered` is the trigger of the send-code
// button's countdown: the forms call `triggerCountdown` once the e-mail check passed.
class RegisterController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString repeatPassword READ repeatPassword WRITE setRepeatPassword NOTIFY changed)
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY changed)
    Q_PROPERTY(bool passwordsMatch READ passwordsMatch NOTIFY changed)
public:
    explicit RegisterController(ApiClient &client, QObject *parent = nullptr);

    [[nodiscard]] const QString &email() const { return m_email; }
    void setEmail(const QString &value);
    [[nodiscard]] const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    [[nodiscard]] const QString &repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(const QString &value);
    [[nodiscard]] const QString &emailCode() const { return m_emailCode; }
    void setEmailCode(const QString &value);
    [[nodiscard]] bool passwordsMatch() const { return m_passwordsMatch; }

    // passwordsMatch := the password equals the repeated one (exact comparison).
    void checkPasswordsMatch();
    // The e-mail as a whole is word characters, hyphens and dots, "@", labels ending in dots and
    // a last label of two to four word characters or hyphens.
    [[nodiscard]] bool isEmailValid() const { return isValidEmail(m_email); }
    [[nodiscard]] static bool isValidEmail(const QString &email);

    // Different passwords: the toast "请确认密码输入是否正确" and false, without a request;
    // otherwise what the service answers for the form's values. Request errors reach `done`.
    void registerAccount(Done<bool> done);

    void triggerCountdown() { emit countdownTriggered(); }

signals:
    void changed();
    void countdownTriggered();

private:
    void assign(QString &field, const QString &value);

    AuthService *m_auth;
    QString m_email;
    QString m_password;
    QString m_repeatPassword;
    QString m_emailCode;
    bool m_passwordsMatch = false;
};

} // namespace talv
