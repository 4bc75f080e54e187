#include "platform/secret_store.h"

#include "platform/keychain_secret_store.h"

namespace talv {

namespace {

std::unique_ptr<SecretStore> &current()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

} // namespace

bool SecretStore::isSecretEntry(const QString &name)
{
    return name == QLatin1String(accessTokenEntry) || name == QLatin1String(refreshTokenEntry) ||
           name == QLatin1String(passwordEntry);
}

SecretStore &SecretStore::instance()
{
    std::unique_ptr<SecretStore> &store = current();
    if (!store)
        store = std::make_unique<KeychainSecretStore>();
    return *store;
}

void SecretStore::install(std::unique_ptr<SecretStore> store)
{
    current() = std::move(store);
}

SecretStore::~SecretStore() = default;

} // namespace talv
