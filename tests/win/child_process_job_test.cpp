// Child processes put in the job end with it: when the job is destroyed and when the process
// holding it is killed without cleaning up.
#include "platform/child_process_job.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Swaps the test's own file name for the given one, so the helper programs are found beside it
// whatever the current directory is.
std::wstring besideTest(const wchar_t *name)
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// With an output handle the child inherits handles, which passing standard handles needs; without
// one it inherits none. The caller owns both handles in the result.
PROCESS_INFORMATION start(const std::wstring &program, HANDLE output = nullptr)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, output != nullptr, 0,
                               nullptr, nullptr, &startup, &info));
    return info;
}

bool endsWithin(HANDLE process, DWORD milliseconds)
{
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

} // namespace

TEST(ChildProcessJob, ItsChildrenEndWithTheJob)
{
    PROCESS_INFORMATION inJob = start(besideTest(L"sleeper.exe"));
    PROCESS_INFORMATION outside = start(besideTest(L"sleeper.exe"));
    {
        // The job lives only in this block, so the wait after it measures what its destructor did.
        talv::ChildProcessJob job;
        std::string error;
        ASSERT_TRUE(job.add(inJob.dwProcessId, &error)) << error;
        EXPECT_FALSE(endsWithin(inJob.hProcess, 200));
    }
    EXPECT_TRUE(endsWithin(inJob.hProcess, 10000));
    EXPECT_FALSE(endsWithin(outside.hProcess, 200)); // only what was put in the job
    // This sleeper was never in the job, so the test has to end it itself.
    TerminateProcess(outside.hProcess, 0);
    for (PROCESS_INFORMATION *info : {&inJob, &outside}) {
        CloseHandle(info->hThread);
        CloseHandle(info->hProcess);
    }

    talv::ChildProcessJob job;
    std::string error;
    EXPECT_FALSE(job.add(0x7ffffff0, &error)); // no such process
    EXPECT_FALSE(error.empty());
}

TEST(ChildProcessJob, ItsChildrenEndWhenTheHolderIsKilled)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    // Keeps the holder from inheriting the read end; only the write end is meant for it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION holder = start(besideTest(L"job_holder.exe"), writeEnd);
    // While this copy stays open, a holder that exits early would leave the read below waiting for
    // ever.
    CloseHandle(writeEnd);

    std::string line;
    char c = 0;
    DWORD read = 0;
    // Stops at the newline, not at the end of the pipe, because the holder sleeps on with its end
    // open.
    while (ReadFile(readEnd, &c, 1, &read, nullptr) && read == 1 && c != '\n')
        line += c;
    CloseHandle(readEnd);
    ASSERT_FALSE(line.empty()) << "the holder wrote no child";
    // Opened before the kill, so the handle keeps naming this process even after it has ended.
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(line));
    ASSERT_TRUE(child);
    EXPECT_FALSE(endsWithin(child, 200));

    TerminateProcess(holder.hProcess, 9); // killed, no clean-up of its own
    EXPECT_TRUE(endsWithin(holder.hProcess, 10000));
    EXPECT_TRUE(endsWithin(child, 10000));
    CloseHandle(child);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
}
