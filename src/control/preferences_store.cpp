#include "control/preferences_store.h"

#include "control/app_path.h"

#include <QDebug>

namespace talv {

namespace {

std::unique_ptr<PreferencesStore> &current()
{
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

} // namespace

PreferencesStore &PreferencesStore::instance()
{
    std::unique_ptr<PreferencesStore> &store = current();
    if (!store) {
        try {
            store = std::make_unique<PreferencesStore>(AppPath::preferencesFile());
        } catch (const PathError &error) {
            store.reset(new PreferencesStore);
            store->m_loadError = QString::fromUtf8(error.what());
            qWarning().noquote() << "[Preferences] not loaded:" << store->m_loadError;
        }
    }
    return *store;
}

PreferencesStore::PreferencesStore(const QString &filePath)
{
    Result<Preferences> loaded = Preferences::load(filePath);
    if (loaded) {
        m_preferences.emplace(std::move(loaded).value());
    } else {
        m_loadError = loaded.error();
        qWarning().noquote() << "[Preferences] not loaded:" << m_loadError;
    }
}

void PreferencesStore::resetForTesting()
{
    current().reset();
}

} // namespace talv
