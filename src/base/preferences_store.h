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
//
// Start-up builds the one of the program (tests build their own); the file is read at its first
// use, from the home folder in force then.
class PreferencesStore final
{
public:
    // Keys of the stored texts.
    static constexpr const char *clashConfigKey = "clash_config";
    static constexpr const char *configKey = "config";
    static constexpr const char *loginActionKey = "login_action";
    static constexpr const char *accountKey = "account";
    static constexpr const char *userLastProxyKey = "UserLastProxy";

    // The store its owner built (start-up, or a test's own services).
    static PreferencesStore &instance();

    // The store of AppPath::preferencesFile(), read at first use.
    PreferencesStore();
    // Loads the store from `filePath` now.
    explicit PreferencesStore(const QString &filePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    [[nodiscard]] bool isLoaded() const { return loaded().preferences.has_value(); }
    // The loaded store, or null when loading failed.
    [[nodiscard]] Preferences *preferences()
    {
        std::optional<Preferences> &preferences = loaded().preferences;
        return preferences ? &*preferences : nullptr;
    }
    // Why loading failed; empty when it did not.
    [[nodiscard]] const QString &loadError() const { return loaded().error; }

    // The core configuration stored under "clash_config" (ClashConfig::fromJson); null when the
    // store is not loaded or holds no such text. A text that is not a configuration in the stored
    // form is logged (without its content) and reads as null too, so start-up goes on with the
    // defaults.
    [[nodiscard]] std::unique_ptr<ClashConfig> loadClashConfig() const;
    // The client configuration stored under "config", in the same way. Prints the text and the
    // decoded object to the debug output with every profile address and the WebDAV password
    // masked.
    [[nodiscard]] std::unique_ptr<Config> loadConfig(QObject *parent = nullptr) const;

    // Tests: the next use of instance() loads the file again (from the home folder in force
    // then).
    static void resetForTesting();

private:
    struct Loaded
    {
        std::optional<Preferences> preferences;
        QString error;
    };

    static Loaded load(const QString &filePath);
    [[nodiscard]] Loaded &loaded() const;
    [[nodiscard]] std::optional<QString> storedText(const char *key) const;

    // Empty until the first use of a store built without a file path.
    mutable std::optional<Loaded> m_loaded;
};

} // namespace talv
