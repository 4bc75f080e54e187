#pragma once

#include "platform/system_proxy_backend.h"

#include <QProcessEnvironment>
#include <QString>

namespace talv {

// The system proxy of a Plasma desktop: the group "Proxy Settings" of the user's "kioslaverc" in
// the configuration folder, which the desktop's programs read, followed by the change notice on
// the session bus that tells running programs to read it again. The file is edited in place:
// other groups, other keys and comments stay as they are.
//
// Saved settings hold the lines of the keys that switching changes, as they were written, and
// whether file and group existed; never anything else of the file.
class PlasmaSystemProxy final : public SystemProxyBackend
{
public:
    explicit PlasmaSystemProxy(QString configFile);

    // "kioslaverc" in the user's configuration folder (XDG_CONFIG_HOME, else ~/.config).
    [[nodiscard]] static QString userConfigFile();
    // Whether the desktop session running is Plasma's (XDG_CURRENT_DESKTOP, KDE_FULL_SESSION,
    // DESKTOP_SESSION).
    [[nodiscard]] static bool isPlasmaSession(const QProcessEnvironment &environment);

    [[nodiscard]] std::string name() const override { return "kioslaverc"; }
    [[nodiscard]] std::optional<std::string> save() override;
    [[nodiscard]] bool apply(std::uint16_t port, const std::vector<std::string> &bypass) override;
    [[nodiscard]] std::optional<bool> pointsAt(std::uint16_t port) override;
    [[nodiscard]] bool restore(const std::string &saved) override;

private:
    struct Contents
    {
        bool exists = false;
        QString text;
    };
    // None when the file exists but cannot be read.
    [[nodiscard]] std::optional<Contents> read() const;
    [[nodiscard]] bool write(const QString &text) const;
    // Tells the desktop's running programs to read their proxy settings again.
    void notifyPrograms() const;

    QString m_file;
};

} // namespace talv
