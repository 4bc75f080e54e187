#pragma once

#include "records/enums.h"

#include <QObject>
#include <QString>

namespace talv {

// What the screens and the tray show about the signed-in user: the signed-in flag, e-mail and
// user name, the application's version and the notification flag. `changed` asks them to redraw.
class UserController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed)
public:
    explicit UserController(QObject *parent = nullptr);

    [[nodiscard]] bool loggedIn() const { return m_loggedIn; }
    // Sign-in (showing the home screen) sets it; sign-out clears it.
    void setLoggedIn(bool loggedIn);
    [[nodiscard]] const QString &email() const { return m_email; }
    [[nodiscard]] const QString &username() const { return m_username; }
    [[nodiscard]] const QString &appVersion() const { return m_appVersion; }
    [[nodiscard]] bool notificationsEnabled() const { return m_notificationsEnabled; }

    // The registry's initialisation: listen to the account notices, then read the version and
    // the notification flag.
    void onInit();
    // A user notice takes the signed-in flag, e-mail and user name from the stored user record;
    // a plan notice changes nothing.
    void onAppMessage(MessageType type);
    void loadAppVersion();
    // The desktop has no notification service to ask, so notifications count as enabled.
    void loadNotificationFlag();

signals:
    void changed();

private:
    void onSignedOut();

    bool m_loggedIn = false;
    QString m_email;
    QString m_username;
    QString m_appVersion;
    bool m_notificationsEnabled = false;
    bool m_initialised = false;
};

} // namespace talv
