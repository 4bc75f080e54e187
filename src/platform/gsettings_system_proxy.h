#pragma once

#include "platform/system_proxy_backend.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talv {

// The system proxy of a Linux desktop: the proxy settings that GNOME and the programs following
// it read (org.gnome.system.proxy and its http, https and socks children), changed through the
// gsettings program. Each command runs with an argument list, never through a shell.
//
// Saved settings hold the mode, the bypass list and host and port of the three protocols, as
// gsettings prints them; never the proxy password.
class GsettingsSystemProxy final : public SystemProxyBackend
{
public:
    // `program`: absolute path of gsettings. A command that has not ended after `commandTimeoutMs`
    // is killed and counts as failed.
    explicit GsettingsSystemProxy(QString program, int commandTimeoutMs = 5000);

    // gsettings in the system's program folders (never searched along PATH); empty when absent.
    [[nodiscard]] static QString findProgram();

    [[nodiscard]] std::string name() const override { return "gsettings"; }
    [[nodiscard]] std::optional<std::string> save() override;
    [[nodiscard]] bool apply(std::uint16_t port, const std::vector<std::string> &bypass) override;
    [[nodiscard]] std::optional<bool> pointsAt(std::uint16_t port) override;
    [[nodiscard]] bool restore(const std::string &saved) override;

    // The text form of a list of strings as gsettings reads it ("['a', 'b\\'c']"): each entry in
    // single quotes with quote, backslash and control characters escaped, so that no entry can
    // end its string early or change the value's type.
    [[nodiscard]] static QString stringListLiteral(const QList<QString> &entries);

private:
    // The value of one key in gsettings' text form; none when the command failed.
    [[nodiscard]] std::optional<QString> get(const QString &schema, const QString &key) const;
    [[nodiscard]] bool set(const QString &schema, const QString &key, const QString &value) const;
    // Runs gsettings; the standard output when it ended with exit code 0.
    [[nodiscard]] std::optional<QString> run(const QStringList &arguments) const;

    QString m_program;
    int m_commandTimeoutMs;
};

} // namespace talv
