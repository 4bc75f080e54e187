#pragma once

#include "control/preferences.h"

#include <QString>

#include <memory>
#include <optional>

namespace talv {

// The process's access to the preferences: the store loaded once from the preferences file of
// the home folder, or none when that file could not be loaded. With none, nothing is read from
// or written to the file, so an unreadable file stays for the user to decide about (the
// application controller offers to delete it).
class PreferencesStore final
{
public:
    // Keys of the stored texts.
    static constexpr const char *clashConfigKey = "clash_config";
    static constexpr const char *configKey = "config";
    static constexpr const char *loginActionKey = "login_action";
    static constexpr const char *accountKey = "account";
    static constexpr const char *userLastProxyKey = "UserLastProxy";

    // The store of the process, loaded from AppPath::preferencesFile() at first use.
    static PreferencesStore &instance();

    // Loads the store from `filePath`.
    explicit PreferencesStore(const QString &filePath);

    [[nodiscard]] bool isLoaded() const { return m_preferences.has_value(); }
    // The loaded store, or null when loading failed.
    [[nodiscard]] Preferences *preferences() { return m_preferences ? &*m_preferences : nullptr; }
    // Why loading failed; empty when it did not.
    [[nodiscard]] const QString &loadError() const { return m_loadError; }

    // Tests: the next instance() loads the file again (from the home folder in force then).
    static void resetForTesting();

private:
    PreferencesStore() = default;

    std::optional<Preferences> m_preferences;
    QString m_loadError;
};

} // namespace talv
