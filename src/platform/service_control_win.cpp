// Windows: the system programs are started with CreateProcessW from the system folder with a
// quoted argument list; the elevated launch is ShellExecuteW with the verb "runas"; the program
// of a process comes from the process itself, else from the process snapshot.
#include "platform/service_control.h"

#include "platform/command_line_win.h"
#include "platform/wide_text_win.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>

namespace talv {

namespace {

std::wstring wide(const std::string &text, UINT codePage = CP_UTF8)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(std::max(size, 0)), L'\0');
    if (size > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

std::wstring systemFolderPath()
{
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// A program name without folder or extension: letters, digits, "_" and "-".
bool isPlainName(const std::string &name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// "cmd.exe" and the like: a plain name with the extension ".exe".
bool isPlainProgramFile(const std::string &file)
{
    return file.size() > 4 && file.compare(file.size() - 4, 4, ".exe") == 0 &&
           isPlainName(file.substr(0, file.size() - 4));
}

class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    HANDLE *put() { return &m_handle; }
    void reset()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }
    explicit operator bool() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

using ShellExecuteFn = HINSTANCE(WINAPI *)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

class WindowsServiceControl final : public ServiceControl
{
public:
    // shell32 is loaded once, from the system folder only, and kept.
    WindowsServiceControl()
        : m_shell32(LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
    {
    }

    ProgramRun runSystemProgram(const std::string &name,
                                const std::vector<std::string> &arguments) override
    {
        ProgramRun run;
        const std::wstring folder = systemFolderPath();
        if (!isPlainName(name) || folder.empty())
            return run;
        const std::wstring program = folder + L"\\" + wide(name) + L".exe";
        std::vector<std::wstring> wideArguments;
        for (const std::string &argument : arguments)
            wideArguments.push_back(wide(argument));
        std::optional<std::wstring> line = CommandLine::build(program, wideArguments);
        if (!line)
            return run;

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle readEnd;
        Handle writeEnd;
        if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0))
            return run;
        SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
        Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr));

        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul.get();
        startup.hStdOutput = writeEnd.get();
        startup.hStdError = nul.get();
        PROCESS_INFORMATION process{};
        // The program's full path is given: no search of the working folder or the search path.
        if (!CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                            nullptr, folder.c_str(), &startup, &process))
            return run;
        Handle processHandle(process.hProcess);
        Handle threadHandle(process.hThread);
        // Our copy of the write end goes, so the read ends when the program ends.
        writeEnd.reset();
        run.started = true;

        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        WaitForSingleObject(processHandle.get(), INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(processHandle.get(), &exitCode);
        run.exitCode = exitCode;
        // Console programs write in the OEM code page.
        run.output = narrowUtf8(wide(bytes, CP_OEMCP));
        return run;
    }

    std::int64_t runElevated(const std::string &file, const std::string &parameters) override
    {
        const std::wstring folder = systemFolderPath();
        if (!m_shell32 || folder.empty() || !isPlainProgramFile(file))
            return 0;
        // Looked up at every call.
        // Through a generic function pointer, the documented way to a looked-up symbol.
        const auto shellExecute = reinterpret_cast<ShellExecuteFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_shell32, "ShellExecuteW")));
        if (!shellExecute)
            return 0;
        const std::wstring program = folder + L"\\" + wide(file);
        const std::wstring text = wide(parameters);
        const HINSTANCE result =
            shellExecute(nullptr, L"runas", program.c_str(), text.c_str(), nullptr, SW_SHOWNORMAL);
        return static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(result));
    }

    std::string systemFolder() override { return narrowUtf8(systemFolderPath()); }

    std::optional<ProcessImage> processImage(std::int64_t pid) override
    {
        if (pid <= 0 || pid > 0xffffffffLL)
            return std::nullopt;
        ProcessImage image;
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
        if (process) {
            wchar_t path[32768];
            DWORD size = DWORD(std::size(path));
            if (QueryFullProcessImageNameW(process.get(), 0, path, &size))
                image.path = narrowUtf8(std::wstring(path, size));
        }
        Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (snapshot) {
            PROCESSENTRY32W entry{};
            entry.dwSize = sizeof(entry);
            for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
                 more = Process32NextW(snapshot.get(), &entry)) {
                if (entry.th32ProcessID == DWORD(pid)) {
                    image.name = narrowUtf8(entry.szExeFile);
                    break;
                }
            }
        }
        if (image.path.empty() && image.name.empty())
            return std::nullopt;
        if (image.name.empty())
            image.name = image.path.substr(image.path.find_last_of("\\/") + 1);
        return image;
    }

private:
    HMODULE m_shell32;
};

} // namespace

std::unique_ptr<ServiceControl> ServiceControl::create()
{
    return std::make_unique<WindowsServiceControl>();
}

} // namespace talv
