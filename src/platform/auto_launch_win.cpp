#include "platform/auto_launch.h"

#include "platform/wide_text_win.h"

#include <windows.h>

#include <optional>
#include <string>

namespace talv {

namespace {

constexpr const wchar_t *runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string systemMessage(LSTATUS status)
{
    wchar_t *text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = text ? narrowUtf8(text) : "error " + std::to_string(status);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

// The value <name> of the current user's Run key: the quoted program path.
class RunKeyEntry final : public AutoLaunch
{
public:
    RunKeyEntry(const std::string &appName, const std::string &appPath)
        : m_name(widenUtf8(appName)), m_path(widenUtf8(appPath))
    {
    }

    FacilityResult<bool> isEnabled() override
    {
        if (const FacilityStatus usable = valid(); !usable.ok)
            return FacilityResult<bool>::failed(usable.error);
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_QUERY_VALUE, &key);
        if (status == ERROR_FILE_NOT_FOUND)
            return false;
        if (status != ERROR_SUCCESS)
            return FacilityResult<bool>::failed(systemMessage(status));
        DWORD type = 0;
        DWORD bytes = 0;
        status = RegQueryValueExW(key, m_name->c_str(), nullptr, &type, nullptr, &bytes);
        std::wstring value;
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            value.resize(bytes / sizeof(wchar_t) + 1);
            bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            status = RegQueryValueExW(key, m_name->c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE *>(value.data()), &bytes);
            value.resize(wcsnlen(value.c_str(), value.size()));
        }
        RegCloseKey(key);
        if (status == ERROR_FILE_NOT_FOUND)
            return false;
        if (status != ERROR_SUCCESS)
            return FacilityResult<bool>::failed(systemMessage(status));
        // An entry that starts another program path is not ours.
        return value == command();
    }

    FacilityStatus enable() override
    {
        if (FacilityStatus usable = valid(); !usable.ok)
            return usable;
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_SET_VALUE,
                                         nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            return FacilityStatus::failed(systemMessage(status));
        const std::wstring value = command();
        status = RegSetValueExW(key, m_name->c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE *>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return FacilityStatus::failed(systemMessage(status));
        return {};
    }

    FacilityStatus disable() override
    {
        if (FacilityStatus usable = valid(); !usable.ok)
            return usable;
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_SET_VALUE, &key);
        if (status == ERROR_FILE_NOT_FOUND)
            return {};
        if (status != ERROR_SUCCESS)
            return FacilityStatus::failed(systemMessage(status));
        status = RegDeleteValueW(key, m_name->c_str());
        RegCloseKey(key);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return FacilityStatus::failed(systemMessage(status));
        return {};
    }

private:
    [[nodiscard]] FacilityStatus valid() const
    {
        if (m_name && m_path && !m_name->empty() && m_path->find(L'"') == std::wstring::npos)
            return {};
        return FacilityStatus::failed("the program name or path cannot be written to the registry");
    }

    [[nodiscard]] std::wstring command() const { return L"\"" + *m_path + L"\""; }

    std::optional<std::wstring> m_name;
    std::optional<std::wstring> m_path;
};

} // namespace

std::unique_ptr<AutoLaunch> AutoLaunch::create(const std::string &appName,
                                               const std::string &appPath)
{
    return std::make_unique<RunKeyEntry>(appName, appPath);
}

} // namespace talv
