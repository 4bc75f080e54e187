// Starts sleeper.exe (beside itself) in a child-process job, writes the sleeper's process id as
// one line and waits for ever: a client that is killed while its core runs.
#include "platform/child_process_job.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"sleeper.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return 2;
    static talv::ChildProcessJob job;
    std::string error;
    if (!job.add(info.dwProcessId, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    std::printf("%lu\n", static_cast<unsigned long>(info.dwProcessId));
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
