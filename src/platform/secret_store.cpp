#include "platform/secret_store.h"

#include "records/service_slot.h"

namespace talv {

namespace {

// The installed store, in the slot in front of the owner's one while it lives.
std::unique_ptr<OwnedService<SecretStore>> &installed()
{
    static std::unique_ptr<OwnedService<SecretStore>> store;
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
    return ServiceSlot<SecretStore>::get("SecretStore");
}

void SecretStore::install(std::unique_ptr<SecretStore> store)
{
    // The one installed before leaves the slot first, so the new one stands in front of the
    // owner's again.
    installed().reset();
    if (store)
        installed() = std::make_unique<OwnedService<SecretStore>>(std::move(store));
}

SecretStore::~SecretStore() = default;

} // namespace talv
