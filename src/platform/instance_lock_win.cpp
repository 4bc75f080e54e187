#include "platform/instance_lock.h"
#include "platform/wide_text_win.h"

#include <windows.h>

namespace talv {

namespace {

std::string systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : narrowUtf8(text);
}

class FileInstanceLock final : public InstanceLock
{
public:
    ~FileInstanceLock() override
    {
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
    }

    Result acquire(const std::string &path) override
    {
        if (m_file != INVALID_HANDLE_VALUE)
            return {Outcome::acquired, {}};
        const std::optional<std::wstring> wide = widenUtf8(path);
        if (!wide)
            return {Outcome::failed, "the path is not valid UTF-8"};
        // Shared open: a second instance must reach the lock to learn that it is held.
        HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return {Outcome::failed, systemMessage(GetLastError())};
        OVERLAPPED whole{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
                return {Outcome::heldElsewhere, {}};
            return {Outcome::failed, systemMessage(error)};
        }
        SetEndOfFile(file); // at offset 0: the contents are dropped
        m_file = file;
        return {Outcome::acquired, {}};
    }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::create()
{
    return std::make_unique<FileInstanceLock>();
}

} // namespace talv
