#pragma once

// Qt-free: the Windows implementation is cross-built with mingw-w64 and tested under wine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talv {

// The system's proxy setting of the current user: WinINet's per-connection options on Windows,
// the desktop's proxy settings on Linux (gsettings; on a Plasma desktop its own settings file as
// well).
//
// Every call blocks until the system has answered; callers run them off the UI thread, one at a
// time. Texts are UTF-8.
class SystemProxyBackend
{
public:
    virtual ~SystemProxyBackend() = default;

    // Short name for log lines and for telling saved settings of another backend apart.
    [[nodiscard]] virtual std::string name() const = 0;

    // The user's current proxy settings, in a text of the backend's own that restore() takes
    // back. Holds no password. None when the settings cannot be read.
    [[nodiscard]] virtual std::optional<std::string> save() = 0;

    // Points the system proxy at 127.0.0.1:`port` for every protocol the system knows, with the
    // hosts of `bypass` going direct. False when the system refused a part of it.
    [[nodiscard]] virtual bool apply(std::uint16_t port,
                                     const std::vector<std::string> &bypass) = 0;

    // Whether the system proxy is switched on and points at 127.0.0.1:`port`; none when the
    // settings cannot be read.
    [[nodiscard]] virtual std::optional<bool> pointsAt(std::uint16_t port) = 0;

    // Puts back settings that save() gave. False for a text that save() did not make or when the
    // system refused a part of it.
    [[nodiscard]] virtual bool restore(const std::string &saved) = 0;

    // The backend of this system; none where the system has no proxy setting that we can switch
    // (no gsettings on a Linux desktop other than Plasma). A command the backend runs that has not
    // ended after `commandTimeoutMs` counts as failed.
    [[nodiscard]] static std::unique_ptr<SystemProxyBackend> forThisSystem(int commandTimeoutMs);
};

} // namespace talv
