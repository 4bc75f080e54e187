// The elevated start of a downloaded installer under wine. The installers are copies of
// record_args.exe, signed by make_signed_installers.sh with throw-away certificates made for this
// run: by the expected publisher, by another publisher of the same root, by the expected name on a
// certificate nobody vouches for, changed after signing, and not signed at all.
#include "platform/installer_launcher.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace talv;

namespace {

const std::string kPublisher = "TALVERO Test Publisher";

std::string narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::wstring signedFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TALV_SIGNED_DIR", buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::vector<unsigned char> readBytes(const std::wstring &path)
{
    std::ifstream in(narrow(path), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The lines record_args wrote, each as its list of arguments.
std::vector<std::vector<std::wstring>> readRecorded(const std::wstring &file)
{
    std::vector<std::vector<std::wstring>> lines;
    std::ifstream in(narrow(file), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::wstring> arguments;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            std::wstring argument;
            for (size_t i = 0; i + 4 <= word.size(); i += 4)
                argument.push_back(
                    static_cast<wchar_t>(std::stoul(word.substr(i, 4), nullptr, 16)));
            arguments.push_back(argument);
        }
        lines.push_back(arguments);
    }
    return lines;
}

// True under wine, whose trust check tells unsigned and changed files and names the signer, but
// lets a certificate that no trusted root vouches for pass (its chain engine reports the untrusted
// root, 0x20, and its Authenticode policy does not fail on it); its root store is made from the
// host's certificates, so a test root added at run time is not trusted either. Windows refuses
// such a file (CERT_E_UNTRUSTEDROOT).
bool trustCheckIgnoresRoots()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The test root among the machine's trusted roots while it lives (on Windows this needs
// administrator rights).
class TrustedTestRoot
{
public:
    TrustedTestRoot()
    {
        const std::vector<unsigned char> der = readBytes(signedFolder() + L"\\root.cer");
        m_context = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), DWORD(der.size()));
        m_store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        if (m_context && m_store)
            m_added = CertAddCertificateContextToStore(m_store, m_context,
                                                       CERT_STORE_ADD_REPLACE_EXISTING, &m_stored);
    }
    ~TrustedTestRoot()
    {
        if (m_stored)
            CertDeleteCertificateFromStore(m_stored); // frees the context too
        if (m_store)
            CertCloseStore(m_store, 0);
        if (m_context)
            CertFreeCertificateContext(m_context);
    }
    TrustedTestRoot(const TrustedTestRoot &) = delete;
    TrustedTestRoot &operator=(const TrustedTestRoot &) = delete;
    [[nodiscard]] bool added() const { return m_added; }

private:
    PCCERT_CONTEXT m_context = nullptr;
    PCCERT_CONTEXT m_stored = nullptr;
    HCERTSTORE m_store = nullptr;
    bool m_added = false;
};

// A folder whose name holds a blank and a "$", with the recorder's file.
class InstallFolder
{
public:
    InstallFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"talv update $HOME & 'x'";
        CreateDirectoryW(folder.c_str(), nullptr);
        record = folder + L"\\args.txt";
        DeleteFileW(record.c_str());
        SetEnvironmentVariableW(L"TALV_ARGS_FILE", record.c_str());
    }
    ~InstallFolder()
    {
        DeleteFileW(record.c_str());
        DeleteFileW(installer().c_str());
        RemoveDirectoryW(folder.c_str());
        SetEnvironmentVariableW(L"TALV_ARGS_FILE", nullptr);
    }
    // Places the signed file `name` as the downloaded installer.
    bool place(const wchar_t *name)
    {
        return CopyFileW((signedFolder() + L"\\" + name).c_str(), installer().c_str(), FALSE);
    }
    [[nodiscard]] std::wstring installer() const { return folder + L"\\TALVERO.exe"; }
    // Waits up to `ms` for the started installer's record.
    [[nodiscard]] std::vector<std::vector<std::wstring>> recorded(DWORD ms) const
    {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            const auto lines = readRecorded(record);
            if (!lines.empty())
                return lines;
            Sleep(50);
        }
        return readRecorded(record);
    }

    std::wstring folder;
    std::wstring record;
};

} // namespace

TEST(InstallerLauncher, OnlyTheConfiguredPublishersIntactInstallerIsStartedWithItsArguments)
{
    ASSERT_FALSE(signedFolder().empty()) << "TALV_SIGNED_DIR is not set";
    const TrustedTestRoot root;
    ASSERT_TRUE(root.added());
    const auto launcher = InstallerLauncher::create();
    const std::vector<std::string> arguments{"--install", "--silent"};

    struct Case
    {
        const wchar_t *file;
        std::string publisher;
        InstallerRun::Outcome outcome;
        const char *reasonPart;
    };
    const std::vector<Case> cases{
        {L"unsigned.exe", kPublisher, InstallerRun::Outcome::refused, "signature check failed"},
        {L"other.exe", kPublisher, InstallerRun::Outcome::refused, "\"Someone Else Ltd\""},
        {L"good.exe", "", InstallerRun::Outcome::refused, "no installer publisher"},
        {L"good.exe", "TALVERO Test", InstallerRun::Outcome::refused, "not by the configured"},
        {L"tampered.exe", kPublisher, InstallerRun::Outcome::refused, "signature check failed"},
        {L"untrusted.exe", kPublisher,
         trustCheckIgnoresRoots() ? InstallerRun::Outcome::launched
                                  : InstallerRun::Outcome::refused,
         trustCheckIgnoresRoots() ? "TALVERO Test Publisher" : "signature check failed"},
        {L"good.exe", kPublisher, InstallerRun::Outcome::launched, "TALVERO Test Publisher"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.file) + " for \"" + c.publisher + "\"");
        InstallFolder folder;
        ASSERT_TRUE(folder.place(c.file));
        const InstallerRun run = launcher->run(narrow(folder.installer()), c.publisher, arguments);
        EXPECT_EQ(run.outcome, c.outcome) << run.reason;
        EXPECT_NE(run.reason.find(c.reasonPart), std::string::npos) << run.reason;
        if (c.outcome == InstallerRun::Outcome::launched) {
            const auto lines = folder.recorded(10000);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], (std::vector<std::wstring>{L"--install", L"--silent"}));
        } else {
            EXPECT_TRUE(folder.recorded(300).empty()) << "a refused installer ran";
        }
    }
}
