#include "platform/url_schemes.h"

#include "platform/wide_text_win.h"

#include <windows.h>

namespace talv {

namespace {

std::string systemMessage(LSTATUS status)
{
    return "registry error " + std::to_string(status);
}

FacilityStatus setText(HKEY key, const wchar_t *name, const std::wstring &value)
{
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
        return FacilityStatus::failed(systemMessage(status));
    return {};
}

bool validScheme(const std::string &scheme)
{
    if (scheme.empty() ||
        !((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z')))
        return false;
    for (const char c : scheme) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

// HKEY_CURRENT_USER\Software\Classes\<scheme>: "URL Protocol" = "" and
// shell\open\command = "<program>" "%1".
class ClassesKeySchemes final : public UrlSchemes
{
public:
    FacilityStatus add(const std::string &scheme, const std::string &appPath) override
    {
        // The scheme names a registry key: nothing but a scheme's characters.
        if (!validScheme(scheme))
            return FacilityStatus::failed("not a URL scheme: " + scheme);
        const std::optional<std::wstring> path = widenUtf8(appPath);
        if (!path || path->find(L'"') != std::wstring::npos)
            return FacilityStatus::failed("the program path cannot be written to the registry");
        const std::wstring keyPath = L"Software\\Classes\\" + *widenUtf8(scheme);

        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            return FacilityStatus::failed(systemMessage(status));
        FacilityStatus done = setText(key, L"URL Protocol", L"");
        HKEY command = nullptr;
        if (done.ok) {
            status = RegCreateKeyExW(key, L"shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &command, nullptr);
            if (status != ERROR_SUCCESS)
                done = FacilityStatus::failed(systemMessage(status));
        }
        if (done.ok) {
            done = setText(command, nullptr, L"\"" + *path + L"\" \"%1\"");
            RegCloseKey(command);
        }
        RegCloseKey(key);
        return done;
    }
};

} // namespace

std::unique_ptr<UrlSchemes> UrlSchemes::create()
{
    return std::make_unique<ClassesKeySchemes>();
}

} // namespace talv
