// Windows: the file is opened so that nobody can change, replace or delete it while it is held;
// the system's Authenticode policy (WinVerifyTrust with the generic verify action) checks the
// signature of exactly that open file; the signing certificate's name must equal the configured
// publisher; then ShellExecuteExW with the verb "runas" starts it, the path given as the file to
// run (never through a command line or a shell), and only then is the file let go.
#include "platform/installer_launcher.h"

#include "platform/command_line_win.h"
#include "platform/wide_text_win.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <softpub.h>
#include <wintrust.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <optional>

namespace talv {

namespace {

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(std::max(size, 0)), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

std::string hex(std::uint32_t code)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(code));
    return buffer;
}

// The system's text for an error code, without the line break at its end.
std::string systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return narrowUtf8(text);
}

std::string describeTrustFailure(LONG status)
{
    const auto code = static_cast<std::uint32_t>(status);
    std::string meaning;
    switch (code) {
    case static_cast<std::uint32_t>(TRUST_E_NOSIGNATURE):
        meaning = "the file is not signed";
        break;
    case static_cast<std::uint32_t>(TRUST_E_BAD_DIGEST):
        meaning = "the file was changed after it was signed";
        break;
    case static_cast<std::uint32_t>(CERT_E_UNTRUSTEDROOT):
        meaning = "the signature leads to a root this system does not trust";
        break;
    case static_cast<std::uint32_t>(CERT_E_EXPIRED):
        meaning = "the signing certificate has expired";
        break;
    case static_cast<std::uint32_t>(TRUST_E_EXPLICIT_DISTRUST):
        meaning = "the signer is explicitly distrusted";
        break;
    case static_cast<std::uint32_t>(TRUST_E_SUBJECT_NOT_TRUSTED):
        meaning = "the system does not trust the file";
        break;
    default:
        meaning = systemMessage(static_cast<DWORD>(status));
        break;
    }
    return "the signature check failed (" + hex(code) + (meaning.empty() ? "" : ": " + meaning) +
           ")";
}

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    [[nodiscard]] bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// COM for this thread while it lives (the shell's elevated start wants it).
class ComScope
{
public:
    ComScope()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT m_result;
};

struct TrustVerdict
{
    bool trusted = false;
    std::string reason;
    std::wstring signer; // the simple name of the signing certificate
};

// The system's Authenticode check of the open file, and the name of its signer.
TrustVerdict verifyTrust(const std::wstring &path, HANDLE file)
{
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // A certificate revoked since it signed is refused: the whole chain is checked, but for the
    // root, which the system's store vouches for.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    TrustVerdict verdict;
    if (status == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR *signer =
            provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT *certificate =
            signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        if (certificate && certificate->pCert) {
            wchar_t name[512];
            const DWORD length =
                CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                   name, static_cast<DWORD>(std::size(name)));
            if (length > 1)
                verdict.signer.assign(name, length - 1);
        }
        verdict.trusted = !verdict.signer.empty();
        if (!verdict.trusted)
            verdict.reason = "the signature check passed but named no signer";
    } else {
        verdict.reason = describeTrustFailure(status);
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return verdict;
}

class WindowsInstallerLauncher final : public InstallerLauncher
{
public:
    InstallerRun run(const std::string &path, const std::string &publisher,
                     const std::vector<std::string> &arguments) override
    {
        InstallerRun result;
        if (publisher.empty()) {
            result.reason = "no installer publisher is configured, so no installer is trusted";
            return result;
        }
        const std::wstring file = wide(path);
        std::vector<std::wstring> wideArguments;
        for (const std::string &argument : arguments)
            wideArguments.push_back(wide(argument));
        const std::optional<std::wstring> parameters = CommandLine::joinArguments(wideArguments);
        if (file.empty() || !parameters) {
            result.reason = "the installer path or its arguments cannot be passed on";
            return result;
        }

        // Read and run only: nobody may write, rename or delete the file while it is held.
        const Handle held(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!held.valid()) {
            const DWORD error = GetLastError();
            result.reason = "the installer cannot be opened for the check (" + hex(error) + ": " +
                            systemMessage(error) + ")";
            return result;
        }

        const TrustVerdict verdict = verifyTrust(file, held.get());
        if (!verdict.trusted) {
            result.reason = verdict.reason;
            return result;
        }
        if (verdict.signer != wide(publisher)) {
            result.reason = "the installer is signed by \"" + narrowUtf8(verdict.signer) +
                            "\", not by the configured publisher \"" + publisher + "\"";
            return result;
        }

        const ComScope com;
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"runas";
        info.lpFile = file.c_str();
        info.lpParameters = parameters->c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info)) {
            const DWORD error = GetLastError();
            result.outcome = InstallerRun::Outcome::launchFailed;
            result.errorCode = error;
            result.reason = systemMessage(error);
            return result;
        }
        result.outcome = InstallerRun::Outcome::launched;
        result.reason = narrowUtf8(verdict.signer);
        return result;
    }
};

} // namespace

std::unique_ptr<InstallerLauncher> InstallerLauncher::create()
{
    return std::make_unique<WindowsInstallerLauncher>();
}

} // namespace talv
