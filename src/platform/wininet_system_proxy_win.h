#pragma once

// The system proxy on Windows: WinINet's per-connection options of the LAN connection, which
// the system's proxy settings page shows and the browsers follow.
//
// Qt-free: cross-built with mingw-w64 and tested under wine.

#include "platform/system_proxy_backend.h"

#include <string_view>

namespace talv {

// The part of WinINet's per-connection options that switching touches. An absent text is
// written back as absent (cleared), an empty one as empty.
struct WinInetProxySettings final
{
    std::uint32_t flags = 1; // PROXY_TYPE_DIRECT
    std::optional<std::wstring> server;
    std::optional<std::wstring> bypass;
    // Only written when present: switching on leaves the user's automatic configuration address
    // alone (the flags above decide whether it is used).
    std::optional<std::wstring> autoConfigUrl;

    friend bool operator==(const WinInetProxySettings &, const WinInetProxySettings &) = default;
};

class WinInetSystemProxy final : public SystemProxyBackend
{
public:
    [[nodiscard]] std::string name() const override { return "WinINet"; }
    [[nodiscard]] std::optional<std::string> save() override;
    [[nodiscard]] bool apply(std::uint16_t port, const std::vector<std::string> &bypass) override;
    [[nodiscard]] std::optional<bool> pointsAt(std::uint16_t port) override;
    [[nodiscard]] bool restore(const std::string &saved) override;

    // The settings that send everything through 127.0.0.1:`port`: flags PROXY_TYPE_PROXY |
    // PROXY_TYPE_DIRECT, server "127.0.0.1:<port>", the bypass entries joined by ";". None when an
    // entry is not valid UTF-8.
    [[nodiscard]] static std::optional<WinInetProxySettings>
    forLocalPort(std::uint16_t port, const std::vector<std::string> &bypass);

    // The current settings of the LAN connection; none when WinINet refuses the query.
    [[nodiscard]] static std::optional<WinInetProxySettings> read();
    // Sets the options of the LAN connection, then tells running programs that the settings
    // changed (INTERNET_OPTION_SETTINGS_CHANGED, INTERNET_OPTION_REFRESH). False when WinINet
    // refuses the options; the notices are best effort.
    [[nodiscard]] static bool write(const WinInetProxySettings &settings);

    // The saved-settings text: a header line, then one line per field, texts as hexadecimal
    // UTF-16 code units so that any content survives.
    [[nodiscard]] static std::string encode(const WinInetProxySettings &settings);
    // None for any text that encode() did not make.
    [[nodiscard]] static std::optional<WinInetProxySettings> decode(std::string_view text);
};

} // namespace talv
