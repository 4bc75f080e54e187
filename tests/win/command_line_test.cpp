/*
 * Checks command-line quoting from three sides: against fixed expected strings, by splitting the
 * built line again with CommandLineToArgvW, and by starting a real process that reports what it
 * received. The last two share one list of awkward arguments and compare whole vectors, so a lost,
 * merged or split argument shows up as well as a changed one. The process check sends the echo
 * program's output through a pipe and decodes its hex lines back to UTF-16. A final test covers
 * input that must give no command line at all.
 */
#include "platform/command_line_win.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talv::CommandLine;

namespace {

// Arguments that each break a naive quoting: blanks, quotes, backslashes before quotes and at
// the end, empty ones, non-ASCII text and characters a shell would treat specially.
const std::vector<std::wstring> &trickyArguments()
{
    // Static, so the reference stays valid and begin() and end() taken from separate calls belong
    // to the same vector.
    static const std::vector<std::wstring> arguments{
        L"plain",
        L"",
        L"with space",
        L"tab\there",
        L"line\nbreak",
        L"quote\"inside",
        L"\"",
        L"\"\"",
        L"trailing\\",
        L"trailing space\\",
        L"C:\\Program Files\\Vendor\\",
        L"\\\\server\\share\\path",
        L"back\\\"quote",
        L"two\\\\\"quotes\\\\\"",
        L"\\",
        L"\\\\",
        L"   ",
        L"--flag=a b",
        L"%PATH% & del x | more < y > z ^",
        L"\x00fcn\x00efc\x00f8d\x00e9 \x4e2d\x6587",
        L"{\"path\":\"C:\\\\x y\\\\core.exe\",\"arg\":\"4711\"}",
    };
    return arguments;
}

// A failed split gives an empty vector, which no expected list here equals, since each starts with
// the program.
std::vector<std::wstring> splitWithShell(const std::wstring &line)
{
    int count = 0;
    wchar_t **parts = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result;
    if (parts == nullptr)
        return result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(parts[i]);
    // The pointers and their strings share one block, so a single LocalFree releases both.
    LocalFree(parts);
    return result;
}

std::wstring moduleFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Turns each line into one argument, four hex digits per code unit: "00610062" becomes "ab". An
// empty line becomes an empty argument, so those are counted too.
std::vector<std::wstring> decodeEcho(const std::string &output)
{
    std::vector<std::wstring> arguments;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        std::wstring argument;
        for (size_t i = 0; i + 4 <= line.size(); i += 4)
            argument.push_back(static_cast<wchar_t>(std::stoul(line.substr(i, 4), nullptr, 16)));
        arguments.push_back(argument);
        start = end + 1;
    }
    return arguments;
}

struct ProcessRun
{
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
};

// Starts `program` with `line` as its command line and collects its standard output.
ProcessRun run(const std::wstring &program, std::wstring line)
{
    ProcessRun result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command-line buffer, which is why the line is taken by
    // value and passed as mutable data.
    result.started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                    CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // The child holds its own copy by now. With this one open, the read loop would never see the
    // end of the pipe.
    CloseHandle(writeEnd);
    if (result.started) {
        char buffer[4096];
        DWORD got = 0;
        // Drained before the wait: a child blocked on a full pipe would never exit.
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            result.output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return result;
}

} // namespace

TEST(CommandLine, QuotesOnlyWhereNeeded)
{
    struct Case
    {
        std::wstring argument;
        std::wstring expected;
    };
    // Backslashes double only before a quote. "dir\" needs no quotes and stays as it is, "my dir\"
    // gets a second backslash before its closing quote, and in a\"b the one backslash becomes two,
    // plus a third that escapes the quote.
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"C:\\dir\\file.exe", L"C:\\dir\\file.exe"},
        {L"a\\\\b", L"a\\\\b"},
        {L"", L"\"\""},
        {L"with space", L"\"with space\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"dir\\", L"dir\\"},
        {L"my dir\\", L"\"my dir\\\\\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommandLine::quoteArgument(c.argument), c.expected);
}

TEST(CommandLine, RoundTripsThroughCommandLineToArgvW)
{
    const std::wstring program = L"C:\\Program Files\\TALVERO\\TALVEROCore.exe";
    const std::optional<std::wstring> line = CommandLine::build(program, trickyArguments());
    ASSERT_TRUE(line.has_value());

    std::vector<std::wstring> expected{program};
    expected.insert(expected.end(), trickyArguments().begin(), trickyArguments().end());
    EXPECT_EQ(splitWithShell(*line), expected);

    // Each argument alone, after another one, so no neighbour hides a fault.
    for (const std::wstring &argument : trickyArguments()) {
        // The following argument exposes a closing quote that was swallowed, as the two would then
        // run together.
        const std::optional<std::wstring> single = CommandLine::build(program, {argument, L"next"});
        ASSERT_TRUE(single.has_value());
        EXPECT_EQ(splitWithShell(*single), (std::vector<std::wstring>{program, argument, L"next"}));
    }
}

TEST(CommandLine, StartedProcessReceivesEveryArgumentUnchanged)
{
    // A copy of the echo program in a folder and under a name with blanks: the program path
    // needs its quotes as much as the arguments do.
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"talv cmdline test";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\argv echo.exe";
    ASSERT_TRUE(CopyFileW((moduleFolder() + L"\\argv_echo.exe").c_str(), program.c_str(), FALSE));

    const std::optional<std::wstring> line = CommandLine::build(program, trickyArguments());
    ASSERT_TRUE(line.has_value());
    const ProcessRun result = run(program, *line);
    ASSERT_TRUE(result.started);
    // The echo program returns its argument count, so this catches a wrong count independently of
    // the decoded text.
    EXPECT_EQ(result.exitCode, trickyArguments().size());
    EXPECT_EQ(decodeEcho(result.output), trickyArguments());

    // No arguments must differ from one empty argument, which would give exit code 1 and an empty
    // line.
    const ProcessRun none = run(program, *CommandLine::build(program, {}));
    ASSERT_TRUE(none.started);
    EXPECT_EQ(none.exitCode, 0u);
    EXPECT_TRUE(none.output.empty());

    DeleteFileW(program.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(CommandLine, RefusesWhatNoCommandLineCanCarry)
{
    // The explicit length keeps the embedded NUL; without it the string would end after "a".
    const std::wstring nul(L"a\0b", 3);
    EXPECT_FALSE(CommandLine::build(L"", {}));
    EXPECT_FALSE(CommandLine::build(L"C:\\x\"y.exe", {}));
    EXPECT_FALSE(CommandLine::build(L"C:\\x.exe", {L"ok", nul}));
    EXPECT_FALSE(CommandLine::joinArguments({nul}));

    // One half fits. Two halves with the program and the blanks between them exceed the limit,
    // whether maxLength is even or odd.
    const std::wstring half(CommandLine::maxLength / 2, L'x');
    EXPECT_TRUE(CommandLine::joinArguments({half}));
    EXPECT_FALSE(CommandLine::joinArguments({half, half, half}));
    EXPECT_FALSE(CommandLine::build(L"C:\\x.exe", {half, half}));

    // An empty list is valid and gives an empty string, not a refusal.
    EXPECT_EQ(CommandLine::joinArguments({}), std::wstring());
    EXPECT_EQ(CommandLine::joinArguments({L"sc", L"query", L"My Service"}),
              std::wstring(L"sc query \"My Service\""));
}
