#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace talv {

// The stored account values. The access and refresh tokens and the saved password live only in
// the system's secret store (SecretStore); the e-mail of the last login ("account") and the
// signed-in mark ("login_action") live in the preferences. Nothing read or written here is
// logged with its value.
class AccountStore final
{
public:
    using SecretDone = std::function<void(const std::optional<QString> &secret)>;
    using Done = std::function<void(bool ok)>;

    // Reads a secret; none when it is absent, empty or the store failed (the failure is logged
    // without the value). `done` runs later, and not at all once `context` is gone.
    static void readSecret(const QString &entry, const QObject *context, SecretDone done);
    static void readAccessToken(const QObject *context, SecretDone done);
    static void readRefreshToken(const QObject *context, SecretDone done);
    static void readPassword(const QObject *context, SecretDone done);

    // Stores the access token and the refresh token; without a refresh token an older one is
    // removed, so the stored pair always belongs together. `done` tells whether both succeeded.
    static void saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken,
                           const QObject *context, Done done);
    // A sign-in whose tokens could not be stored holds only until the client ends: the user is
    // told (coded AU12) and the log says so.
    static void reportUnsavedSignIn();
    static void savePassword(const QString &password, const QObject *context, Done done);
    // Removes the named secrets; ok also for entries that were not there.
    static void removeSecrets(const QStringList &entries, const QObject *context, Done done);

    // The preferences' "login_action" and "account"; none when unset or the store is not loaded.
    [[nodiscard]] static std::optional<QString> loginAction();
    [[nodiscard]] static std::optional<QString> account();
    // Writes one preference; false when the store is not loaded or the write failed.
    static bool setPreference(const QString &key, const QString &value);
    static bool setLoginAction(bool signedIn);
    static bool setAccount(const QString &email);

private:
    static void writeAll(const QList<std::pair<QString, std::optional<QString>>> &changes,
                         const QObject *context, Done done);
};

} // namespace talv
