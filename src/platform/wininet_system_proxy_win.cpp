#include "platform/wininet_system_proxy_win.h"

#include "platform/wide_text_win.h"

#include <windows.h>

#include <wininet.h>

#include <array>
#include <charconv>

namespace talv {

namespace {

constexpr std::string_view header = "wininet-proxy 1";

// Takes over a text that WinINet allocated for a query answer.
std::optional<std::wstring> takeText(LPWSTR text)
{
    if (text == nullptr)
        return std::nullopt;
    std::wstring copy(text);
    GlobalFree(text);
    return copy;
}

void appendText(std::string &out, std::string_view key, const std::optional<std::wstring> &text)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += '\n';
    out += key;
    if (!text) {
        out += " -";
        return;
    }
    out += " +";
    for (const wchar_t unit : *text) {
        const auto value = static_cast<std::uint16_t>(unit);
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(value >> shift) & 0xf];
    }
}

// Splits off the next line of `rest`.
std::string_view nextLine(std::string_view &rest)
{
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

bool readText(std::string_view &rest, std::string_view key, std::optional<std::wstring> &text)
{
    std::string_view line = nextLine(rest);
    if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
        line[key.size()] != ' ')
        return false;
    line.remove_prefix(key.size() + 1);
    if (line == "-") {
        text.reset();
        return true;
    }
    if (line.front() != '+' || (line.size() - 1) % 4 != 0)
        return false;
    line.remove_prefix(1);
    std::wstring value;
    for (size_t i = 0; i < line.size(); i += 4) {
        std::uint16_t unit = 0;
        const char *first = line.data() + i;
        const auto [end, error] = std::from_chars(first, first + 4, unit, 16);
        if (error != std::errc() || end != first + 4)
            return false;
        value += static_cast<wchar_t>(unit);
    }
    text = std::move(value);
    return true;
}

INTERNET_PER_CONN_OPTIONW textOption(DWORD option, std::optional<std::wstring> &text)
{
    INTERNET_PER_CONN_OPTIONW entry{};
    entry.dwOption = option;
    entry.Value.pszValue = text ? text->data() : nullptr;
    return entry;
}

} // namespace

std::optional<std::string> WinInetSystemProxy::save()
{
    const std::optional<WinInetProxySettings> current = read();
    if (!current)
        return std::nullopt;
    return encode(*current);
}

bool WinInetSystemProxy::apply(std::uint16_t port, const std::vector<std::string> &bypass)
{
    const std::optional<WinInetProxySettings> settings = forLocalPort(port, bypass);
    return settings && write(*settings);
}

std::optional<bool> WinInetSystemProxy::pointsAt(std::uint16_t port)
{
    const std::optional<WinInetProxySettings> current = read();
    if (!current)
        return std::nullopt;
    const std::optional<WinInetProxySettings> ours = forLocalPort(port, {});
    constexpr std::uint32_t proxyFlag = 2; // PROXY_TYPE_PROXY
    return ours && (current->flags & proxyFlag) != 0 && current->server == ours->server;
}

bool WinInetSystemProxy::restore(const std::string &saved)
{
    const std::optional<WinInetProxySettings> settings = decode(saved);
    return settings && write(*settings);
}

std::optional<WinInetProxySettings>
WinInetSystemProxy::forLocalPort(std::uint16_t port, const std::vector<std::string> &bypass)
{
    std::wstring joined;
    for (const std::string &entry : bypass) {
        const std::optional<std::wstring> wide = widenUtf8(entry);
        if (!wide)
            return std::nullopt;
        if (!joined.empty())
            joined += L';';
        joined += *wide;
    }
    WinInetProxySettings settings;
    settings.flags = PROXY_TYPE_PROXY | PROXY_TYPE_DIRECT;
    settings.server = L"127.0.0.1:" + std::to_wstring(port);
    settings.bypass = std::move(joined);
    return settings;
}

std::optional<WinInetProxySettings> WinInetSystemProxy::read()
{
    std::array<INTERNET_PER_CONN_OPTIONW, 4> options{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr; // the LAN connection
    list.dwOptionCount = static_cast<DWORD>(options.size());
    list.pOptions = options.data();
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return std::nullopt;
    WinInetProxySettings settings;
    settings.flags = options[0].Value.dwValue;
    settings.server = takeText(options[1].Value.pszValue);
    settings.bypass = takeText(options[2].Value.pszValue);
    settings.autoConfigUrl = takeText(options[3].Value.pszValue);
    return settings;
}

bool WinInetSystemProxy::write(const WinInetProxySettings &settings)
{
    // WinINet takes non-const texts; these copies live until the call returns.
    std::optional<std::wstring> server = settings.server;
    std::optional<std::wstring> bypass = settings.bypass;
    std::optional<std::wstring> autoConfigUrl = settings.autoConfigUrl;

    std::array<INTERNET_PER_CONN_OPTIONW, 4> options{};
    DWORD count = 0;
    options[count].dwOption = INTERNET_PER_CONN_FLAGS;
    options[count++].Value.dwValue = settings.flags;
    options[count++] = textOption(INTERNET_PER_CONN_PROXY_SERVER, server);
    options[count++] = textOption(INTERNET_PER_CONN_PROXY_BYPASS, bypass);
    if (autoConfigUrl)
        options[count++] = textOption(INTERNET_PER_CONN_AUTOCONFIG_URL, autoConfigUrl);

    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;
    list.dwOptionCount = count;
    list.pOptions = options.data();
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list)))
        return false;
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return true;
}

std::string WinInetSystemProxy::encode(const WinInetProxySettings &settings)
{
    std::string out(header);
    out += "\nflags ";
    out += std::to_string(settings.flags);
    appendText(out, "server", settings.server);
    appendText(out, "bypass", settings.bypass);
    appendText(out, "autoconfig", settings.autoConfigUrl);
    return out;
}

std::optional<WinInetProxySettings> WinInetSystemProxy::decode(std::string_view text)
{
    std::string_view rest = text;
    if (nextLine(rest) != header)
        return std::nullopt;
    std::string_view flagsLine = nextLine(rest);
    constexpr std::string_view flagsKey = "flags ";
    if (flagsLine.substr(0, flagsKey.size()) != flagsKey)
        return std::nullopt;
    flagsLine.remove_prefix(flagsKey.size());
    WinInetProxySettings settings;
    const auto [end, error] =
        std::from_chars(flagsLine.data(), flagsLine.data() + flagsLine.size(), settings.flags);
    if (flagsLine.empty() || error != std::errc() || end != flagsLine.data() + flagsLine.size())
        return std::nullopt;
    if (!readText(rest, "server", settings.server) || !readText(rest, "bypass", settings.bypass) ||
        !readText(rest, "autoconfig", settings.autoConfigUrl) || !rest.empty())
        return std::nullopt;
    return settings;
}

} // namespace talv
