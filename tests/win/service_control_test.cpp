/*
 * Runs real processes to check that the install command from HelperServiceCommand reaches sc with
 * its arguments intact, and that ServiceControl starts and identifies programs. ScRecorder places
 * a recorder named sc.exe in a temporary folder that is passed off as the system folder, and
 * TALV_ARGS_FILE tells it where to write. After the chain has run, readRecorded turns that file
 * back into argument lists. Folder names are fixed and the variable belongs to the whole process,
 * so tests using the recorder must not overlap.
 */
#include "platform/helper_service_command.h"
#include "platform/service_control.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace talv;

namespace {

std::wstring moduleFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Fits ASCII only: each UTF-16 unit is cut to its low byte, so U+4E2D would become 0x2D.
std::string narrow(const std::wstring &text)
{
    std::string result;
    for (const wchar_t c : text)
        result.push_back(static_cast<char>(c));
    return result;
}

std::wstring widen(const std::string &ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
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
        // Each argument is one word of four-digit hex groups, so spaces and quotes inside it
        // cannot split it: 00730063 becomes "sc". An incomplete group at the end is dropped.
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

// A folder of its own holding record_args.exe under the name sc.exe; given as the system folder,
// the command runs the recorder where it names sc.
class ScRecorder
{
public:
    ScRecorder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"talv_sc_recorder";
        CreateDirectoryW(folder.c_str(), nullptr);
        record = folder + L"\\args.txt";
        // A record left by an interrupted run would otherwise be counted among this run's calls.
        DeleteFileW(record.c_str());
        CopyFileW((moduleFolder() + L"\\record_args.exe").c_str(), (folder + L"\\sc.exe").c_str(),
                  FALSE);
        // Child processes inherit this variable, so it has to be set before the chain starts.
        SetEnvironmentVariableW(L"TALV_ARGS_FILE", record.c_str());
    }
    ~ScRecorder()
    {
        DeleteFileW(record.c_str());
        DeleteFileW((folder + L"\\sc.exe").c_str());
        // RemoveDirectoryW takes only an empty folder, hence the files go first.
        RemoveDirectoryW(folder.c_str());
        SetEnvironmentVariableW(L"TALV_ARGS_FILE", nullptr);
    }

    std::wstring folder;
    std::wstring record;
};

// Holds argv_echo.exe under the name sc.exe. If cmd.exe picked this copy, the call would be
// missing from the record and the count of calls would fail.
class PlantedSc
{
public:
    PlantedSc()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"talv_sc_planted";
        CreateDirectoryW(folder.c_str(), nullptr);
        CopyFileW((moduleFolder() + L"\\argv_echo.exe").c_str(), (folder + L"\\sc.exe").c_str(),
                  FALSE);
    }
    ~PlantedSc()
    {
        DeleteFileW((folder + L"\\sc.exe").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring folder;
};

// A full path, so that CreateProcessW does not search for cmd.exe.
std::wstring systemCmd()
{
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    return std::wstring(buffer, length) + L"\\cmd.exe";
}

// Runs cmd.exe with the parameters in `folder` as CreateProcessW would, waits for it.
DWORD runCmd(const std::wstring &parameters, const std::wstring &folder)
{
    std::wstring line = L"cmd.exe " + parameters;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const std::wstring cmd = systemCmd();
    // CreateProcessW may write into the command line, which is why it gets a mutable buffer. The
    // program is named separately, so the line repeats cmd.exe as its first argument.
    if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.c_str(), &startup, &process))
        return 0xffffffff;
    WaitForSingleObject(process.hProcess, 30000);
    // If the wait timed out, the code read here is STILL_ACTIVE (259), which a check for 0
    // rejects.
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The spaces, parentheses and ampersand all mean something to cmd.exe; unquoted, the ampersand
// would end the command.
const std::string helperPath = "C:\\Program Files (x86)\\A&B Tools\\TALVEROHelperService.exe";

} // namespace

TEST(ServiceControl, CmdHandsEveryCommandOfTheChainItsArguments)
{
    ScRecorder recorder;
    // An sc.exe planted in the working folder (one that records nothing) is never the one run.
    PlantedSc planted;
    // With true the chain begins with a delete, giving three calls; with false it is only create
    // and start.
    const std::optional<std::string> parameters = HelperServiceCommand::installParameters(
        true, "VantorHelperService", helperPath, narrow(recorder.folder));
    ASSERT_TRUE(parameters);
    EXPECT_EQ(runCmd(widen(*parameters), planted.folder), 0u);

    const std::vector<std::vector<std::wstring>> calls = readRecorded(recorder.record);
    // The quotes must arrive as part of the argument, since they keep a path with spaces together
    // as one program.
    const std::wstring quotedPath = L"\"" + widen(helperPath) + L"\"";
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::vector<std::wstring>{L"delete", L"VantorHelperService", L"/force"}));
    EXPECT_EQ(calls[1], (std::vector<std::wstring>{L"create", L"VantorHelperService", L"binPath=",
                                                   quotedPath, L"start=", L"auto"}));
    EXPECT_EQ(calls[2], (std::vector<std::wstring>{L"start", L"VantorHelperService"}));
}

TEST(ServiceControl, TheElevatedLaunchRunsTheChain)
{
    ScRecorder recorder;
    const std::optional<std::string> parameters = HelperServiceCommand::installParameters(
        false, "VantorHelperService", helperPath, narrow(recorder.folder));
    ASSERT_TRUE(parameters);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(recorder.folder.c_str());
    const std::unique_ptr<ServiceControl> control = ServiceControl::create();
    const std::int64_t code = control->runElevated("cmd.exe", *parameters);
    // Restored before an ASSERT can leave the test; the recorder's folder cannot be removed while
    // it is the current one.
    SetCurrentDirectoryW(previous);
    EXPECT_GT(code, 32);
    // It does not wait: the chain's two commands arrive on their own.
    std::vector<std::vector<std::wstring>> calls;
    // Polls for at most 10 seconds (200 times 50 ms) and stops once both calls are recorded.
    for (int i = 0; i < 200 && calls.size() < 2; ++i) {
        Sleep(50);
        calls = readRecorded(recorder.record);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::vector<std::wstring>{L"start", L"VantorHelperService"}));

    // The real system folder is one the install command can name sc in.
    EXPECT_TRUE(HelperServiceCommand::installParameters(false, "VantorHelperService", helperPath,
                                                        control->systemFolder()))
        << control->systemFolder();

    // Only a plain program of the system folder.
    EXPECT_EQ(control->runElevated("..\\cmd.exe", "/c exit"), 0);
    EXPECT_EQ(control->runElevated("C:\\evil\\cmd.exe", "/c exit"), 0);
}

TEST(ServiceControl, SystemProgramsRunByNameFromTheSystemFolder)
{
    const std::unique_ptr<ServiceControl> control = ServiceControl::create();
    const ProgramRun query = control->runSystemProgram("sc", {"query", "TalvNoSuchService"});
    ASSERT_TRUE(query.started);
    // Starting and succeeding are separate results: sc runs, then fails because the service does
    // not exist.
    EXPECT_NE(query.exitCode, 0u);

    const ProgramRun netstat = control->runSystemProgram("netstat", {"-ano"});
    EXPECT_TRUE(netstat.started);

    // A bare name is required: paths, an extension, an empty name and a space are all refused.
    for (const char *name : {"..\\sc", "C:\\Windows\\sc", "sc.exe", "", "s c"})
        EXPECT_FALSE(control->runSystemProgram(name, {}).started) << name;
}

TEST(ServiceControl, TheProgramOfAProcess)
{
    const std::unique_ptr<ServiceControl> control = ServiceControl::create();
    const std::optional<ProcessImage> self = control->processImage(GetCurrentProcessId());
    ASSERT_TRUE(self);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string own = narrow(std::wstring(path, length));
    EXPECT_TRUE(HelperServiceCommand::samePath(self->path, own)) << self->path << " / " << own;
    EXPECT_TRUE(HelperServiceCommand::samePath(self->name, "win_service_control_test.exe"))
        << self->name;
    // Id 0 is the system's idle process, which has no program file; the next id is one no process
    // is expected to have.
    EXPECT_FALSE(control->processImage(0));
    EXPECT_FALSE(control->processImage(0x7ffffff0));
}
