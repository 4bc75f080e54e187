#pragma once

#include "base/preferences.h"

#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace talv {

class ClashConfig;
class Config;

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

    // The core configuration stored under "clash_config" (ClashConfig::fromJson); null when the
    // store is not loaded or holds no such text. A text that is not a configuration in the stored
    // form is logged (without its content) and reads as null too, so start-up goes on with the
    // defaults.
    [[nodiscard]] std::unique_ptr<ClashConfig> loadClashConfig() const;
    // The client configuration stored under "config", in the same way. Prints the text and the
    // decoded object to the debug output with every profile address and the WebDAV password
    // masked.
    [[nodiscard]] std::unique_ptr<Config> loadConfig(QObject *parent = nullptr) const;

    // Tests: the next instance() loads the file again (from the home folder in force then).
    static void resetForTesting();

private:
    PreferencesStore() = default;
    [[nodiscard]] std::optional<QString> storedText(const char *key) const;

    std::optional<Preferences> m_preferences;
    QString m_loadError;
};

} // namespace talv
