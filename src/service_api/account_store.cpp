#include "service_api/account_store.h"
#include "service_api/log_category.h"

#include "base/preferences_store.h"
#include "platform/secret_store.h"
#include "service_api/error_codes.h"
#include "service_api/error_toasts.h"

#include <QDebug>
#include <QObject>

#include <memory>

namespace talv {

void AccountStore::readSecret(const QString &entry, const QObject *context, SecretDone done)
{
    SecretStore::instance().read(
        entry, context, [entry, done = std::move(done)](const SecretResult &result) {
            if (result.status == SecretResult::Status::failed)
                qCWarning(serviceApiLog).noquote()
                    << "[Account] reading the secret" << entry << "failed:" << result.error;
            if (!done)
                return;
            if (result.ok() && !result.value.isEmpty())
                done(result.value);
            else
                done(std::nullopt);
        });
}

void AccountStore::readAccessToken(const QObject *context, SecretDone done)
{
    readSecret(QLatin1String(SecretStore::accessTokenEntry), context, std::move(done));
}

void AccountStore::readRefreshToken(const QObject *context, SecretDone done)
{
    readSecret(QLatin1String(SecretStore::refreshTokenEntry), context, std::move(done));
}

void AccountStore::readPassword(const QObject *context, SecretDone done)
{
    readSecret(QLatin1String(SecretStore::passwordEntry), context, std::move(done));
}

void AccountStore::writeAll(const QList<std::pair<QString, std::optional<QString>>> &changes,
                            const QObject *context, Done done)
{
    struct Pending
    {
        qsizetype left = 0;
        bool ok = true;
        Done done;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = changes.size();
    pending->done = std::move(done);
    if (changes.isEmpty()) {
        if (pending->done)
            pending->done(true);
        return;
    }
    for (const auto &[entry, value] : changes) {
        auto finish = [pending, entry](const SecretResult &result) {
            if (!result.ok()) {
                pending->ok = false;
                qCWarning(serviceApiLog).noquote()
                    << "[Account] changing the secret" << entry << "failed:" << result.error;
            }
            if (--pending->left == 0 && pending->done)
                pending->done(pending->ok);
        };
        if (value)
            SecretStore::instance().write(entry, *value, context, finish);
        else
            SecretStore::instance().remove(entry, context, finish);
    }
}

void AccountStore::reportUnsavedSignIn()
{
    qCWarning(serviceApiLog).noquote()
        << "[Account] the sign-in's tokens could not be stored: the next start "
           "will be signed out";
    ErrorToasts::instance().show(formatCodedMessage(
        QStringLiteral("登录信息未能保存，下次启动需要重新登录"), error_code::AU12));
}

void AccountStore::saveTokens(const QString &accessToken,
                              const std::optional<QString> &refreshToken, const QObject *context,
                              Done done)
{
    std::optional<QString> refresh = refreshToken;
    if (refresh && refresh->isEmpty())
        refresh.reset();
    writeAll({{QLatin1String(SecretStore::accessTokenEntry), accessToken},
              {QLatin1String(SecretStore::refreshTokenEntry), refresh}},
             context, std::move(done));
}

void AccountStore::savePassword(const QString &password, const QObject *context, Done done)
{
    writeAll({{QLatin1String(SecretStore::passwordEntry), password}}, context, std::move(done));
}

void AccountStore::removeSecrets(const QStringList &entries, const QObject *context, Done done)
{
    QList<std::pair<QString, std::optional<QString>>> changes;
    for (const QString &entry : entries)
        changes.append({entry, std::nullopt});
    writeAll(changes, context, std::move(done));
}

namespace {

std::optional<QString> preference(const char *key)
{
    Preferences *preferences = PreferencesStore::instance().preferences();
    return preferences ? preferences->value(QLatin1String(key)) : std::nullopt;
}

} // namespace

std::optional<QString> AccountStore::loginAction()
{
    return preference(PreferencesStore::loginActionKey);
}

std::optional<QString> AccountStore::account()
{
    return preference(PreferencesStore::accountKey);
}

bool AccountStore::setPreference(const QString &key, const QString &value)
{
    Preferences *preferences = PreferencesStore::instance().preferences();
    if (!preferences) {
        qCWarning(serviceApiLog).noquote()
            << "[Account] the preferences are not loaded;" << key << "is not stored";
        return false;
    }
    if (!preferences->setValue(key, value)) {
        qCWarning(serviceApiLog).noquote() << "[Account] storing the preference" << key << "failed";
        return false;
    }
    return true;
}

bool AccountStore::setLoginAction(bool signedIn)
{
    return setPreference(QLatin1String(PreferencesStore::loginActionKey),
                         signedIn ? QStringLiteral("1") : QStringLiteral("0"));
}

bool AccountStore::setAccount(const QString &email)
{
    return setPreference(QLatin1String(PreferencesStore::accountKey), email);
}

} // namespace talv
