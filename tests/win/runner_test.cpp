// The program TALVERO.exe, started as a user or a debugger starts it, against the stand-in
// application library (runner/data/app.so), which journals every call of the engine table and
// drives the window once it is shown (tests/win/runner/stand_in_engine.cpp), and the stand-in
// dwmapi.dll beside the program, which journals the title-bar calls.

#include "platform/command_line_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using talv::CommandLine;

namespace {

std::wstring moduleFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring runnerFolder()
{
    return moduleFolder() + L"\\runner";
}

std::wstring programPath()
{
    return runnerFolder() + L"\\TALVERO.exe";
}

std::wstring journalPath()
{
    return moduleFolder() + L"\\runner_test_journal.txt";
}

// Xvfb runs no window manager, and wine waits in vain for one to map and withdraw each managed
// window (seconds per window). Unmanaged windows skip that wait; Windows itself never reads this
// key.
void useUnmanagedWineWindows()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const wchar_t no[] = L"N";
    RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE *>(no), sizeof(no));
    RegCloseKey(key);
}

enum class Start {
    // From a program with a console, as from a command prompt.
    fromConsole,
    // Without a console to attach to.
    detached,
    // Without a console, under a debugger.
    debugged,
};

struct ProgramRun
{
    bool finished = false;
    DWORD exitCode = 0;
    std::string errorText;
    std::vector<std::string> journal;

    // Position of the first line that begins with `prefix`, or -1.
    [[nodiscard]] int find(const std::string &prefix, int from = 0) const
    {
        for (int i = from; i < static_cast<int>(journal.size()); ++i) {
            if (journal[i].rfind(prefix, 0) == 0)
                return i;
        }
        return -1;
    }
    [[nodiscard]] bool has(const std::string &prefix) const { return find(prefix) >= 0; }
    [[nodiscard]] std::string line(const std::string &prefix) const
    {
        const int at = find(prefix);
        return at < 0 ? std::string() : journal[at];
    }
    [[nodiscard]] std::vector<std::string> linesOf(const std::string &prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string &l : journal) {
            if (l.rfind(prefix, 0) == 0)
                lines.push_back(l);
        }
        return lines;
    }
    [[nodiscard]] std::string text() const
    {
        std::string all;
        for (const std::string &l : journal)
            all += l + "\n";
        return all + "stderr: " + errorText;
    }
};

std::string readFile(const std::wstring &file)
{
    std::string content;
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(handle);
    return content;
}

std::vector<std::string> readLines(const std::wstring &file)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Runs the program's debug events until it ends; exceptions go back to it unhandled.
void debugUntilExit(DWORD processId)
{
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 30000))
            return;
        DWORD status = DBG_CONTINUE;
        if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
            status = DBG_EXCEPTION_NOT_HANDLED;
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile)
            CloseHandle(event.u.CreateProcessInfo.hFile);
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile)
            CloseHandle(event.u.LoadDll.hFile);
        const bool ended =
            event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && event.dwProcessId == processId;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (ended)
            return;
    }
}

ProgramRun run(const std::string &script, const std::vector<std::wstring> &arguments = {},
               Start start = Start::fromConsole, const std::wstring &program = programPath())
{
    ProgramRun result;
    DeleteFileW(journalPath().c_str());
    SetEnvironmentVariableW(L"TALV_ENGINE_JOURNAL", journalPath().c_str());
    SetEnvironmentVariableA("TALV_ENGINE_SCRIPT", script.c_str());

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
        return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = writeEnd;
    startup.hStdOutput = writeEnd;

    std::wstring line = CommandLine::build(program, arguments).value_or(L"");
    DWORD flags = 0;
    if (start != Start::fromConsole)
        flags |= DETACHED_PROCESS;
    if (start == Start::debugged)
        flags |= DEBUG_ONLY_THIS_PROCESS;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, runnerFolder().c_str(), &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        if (start == Start::debugged)
            debugUntilExit(process.dwProcessId);
        result.finished = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
        if (!result.finished)
            TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            result.errorText.append(buffer, got);
    }
    CloseHandle(readEnd);
    result.journal = readLines(journalPath());
    return result;
}

const wchar_t *personalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void removeThemeValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"AppsUseLightTheme");
        RegCloseKey(key);
    }
}

void setThemeValue(DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"AppsUseLightTheme", 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

const char *const pluginLines[] = {
    "plugin app_links registrar=app_links",
    "plugin audio registrar=audio_player",
    "plugin connectivity registrar=connectivity",
    "plugin file_selector registrar=file_selector",
    "plugin hot_keys registrar=hot_keys",
    "plugin permissions registrar=permissions",
    "plugin system_proxy registrar=system_proxy",
    "plugin screen_info registrar=screen_info",
    "plugin tray registrar=tray",
    "plugin url_launcher registrar=url_launcher",
    "plugin window_ext registrar=window_ext",
    "plugin window_manager registrar=window_manager",
    "plugin single_instance registrar=single_instance",
};

class TalveroProgram : public testing::Test
{
protected:
    static void SetUpTestSuite() { useUnmanagedWineWindows(); }
    void SetUp() override { removeThemeValue(); }
    void TearDown() override { removeThemeValue(); }
};

TEST_F(TalveroProgram,
       StartsTheEngineHiddenRegistersThePluginsShowsAfterTheNextFrameAndEndsWithZero)
{
    const ProgramRun r = run("ask");
    ASSERT_TRUE(r.finished) << r.text();
    EXPECT_EQ(r.exitCode, 0u) << r.text();
    EXPECT_EQ(r.errorText, "");

    EXPECT_EQ(r.line("engine_create"), "engine_create assets=data\\assets icu=data\\icudtl.dat "
                                       "app=data\\app.so entry= argc=0 argv=none");
    EXPECT_EQ(r.line("monitor_dpi"), "monitor_dpi monitor=set");
    // The user-interface thread is in the single-threaded apartment before the engine starts.
    EXPECT_EQ(r.line("com"), "com apartment=sta");

    // The application makes its view in the engine's loop, after the window was made: the window
    // is shown, with the view in it, after the first frame, never empty before.
    const int created = r.find("controller_create");
    const int callback = r.find("next_frame_callback");
    const int redraw = r.find("redraw");
    const int loop = r.find("run");
    const int viewMade = r.find("view made");
    const int firstFrame = r.find("frame 1");
    const int shown = r.find("shown");
    ASSERT_GE(created, 0) << r.text();
    EXPECT_LT(created, callback);
    EXPECT_LT(callback, redraw);
    EXPECT_LT(redraw, loop);
    EXPECT_LT(loop, viewMade);
    EXPECT_LT(viewMade, firstFrame);
    EXPECT_EQ(firstFrame, shown - 1) << r.text();

    // The plugins, in order, each with the registrar of its name, before the callback.
    const std::vector<std::string> plugins = r.linesOf("plugin ");
    EXPECT_EQ(plugins, std::vector<std::string>(std::begin(pluginLines), std::end(pluginLines)));
    EXPECT_GT(r.find("plugin "), created);
    EXPECT_LT(r.find("plugin single_instance"), callback);

    // 3840 x 2160 at 96 DPI from (0, 0); the view fills the client area, whose size the controller
    // was made with, and has the focus.
    const std::string shownLine = r.line("shown");
    EXPECT_EQ(shownLine.rfind("shown visible=1 window=0,0,3840,2160 client=0,0,", 0), 0u)
        << shownLine;
    const std::string client = shownLine.substr(
        shownLine.find("client=") + 7, shownLine.find(" view=") - shownLine.find("client=") - 7);
    EXPECT_NE(shownLine.find("view=" + client + " focus=1"), std::string::npos) << shownLine;
    std::string size = client.substr(4);
    size[size.find(',')] = 'x';
    EXPECT_EQ(r.line("controller_create"), "controller_create " + size);

    // A message the view controller leaves goes to the window's own handling.
    EXPECT_EQ(r.line("asked answered"), "asked answered 0");
    EXPECT_FALSE(r.has("claimed"));

    // Closing: the quit message ends the engine's loop, and only then is the engine released
    // (never under its own loop); the class is gone by the time the process ends.
    EXPECT_LT(shown, r.find("closing"));
    EXPECT_LT(r.find("closing"), r.find("run ended code=0"));
    EXPECT_LT(r.find("run ended"), r.find("controller_destroy"));
    EXPECT_EQ(r.line("controller_destroy"), "controller_destroy quit_pending=0 loop_running=0");
    EXPECT_EQ(r.linesOf("controller_destroy").size(), 1u);
    EXPECT_EQ(r.line("exit"), "exit class_registered=0");
}

TEST_F(TalveroProgram, TheApplicationsOwnExitEndsTheProgramThroughTheEnginesLoop)
{
    // As the tray's exit item does after the exit steps: the application ends the engine's loop;
    // the window is not closed by anyone.
    const ProgramRun r = run("ask exit");
    ASSERT_TRUE(r.finished) << r.text();
    EXPECT_EQ(r.exitCode, 0u) << r.text();
    EXPECT_FALSE(r.has("exit ignored")) << r.text();
    const int requested = r.find("exit requested");
    ASSERT_GE(requested, 0) << r.text();
    EXPECT_LT(r.find("shown"), requested);
    EXPECT_EQ(r.find("run ended code=0"), requested + 1) << r.text();
    EXPECT_LT(requested, r.find("controller_destroy"));
    EXPECT_EQ(r.linesOf("controller_destroy").size(), 1u) << r.text();
    EXPECT_NE(r.line("controller_destroy").find(" loop_running=0"), std::string::npos) << r.text();
    EXPECT_EQ(r.line("exit class"), "exit class_registered=0");
}

TEST_F(TalveroProgram, PassesTheArgumentsAsUtf8InOrderAndInvalidOnesAsEmptyTexts)
{
    const std::vector<std::wstring> arguments{
        L"--one",
        L"two words",
        L"",
        L"\u00fcber \u4e2d\u6587",
        std::wstring(1, static_cast<wchar_t>(0xD800)),               // lone high surrogate
        L"a" + std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"b", // lone low surrogate
        std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, // a pair
        L"last",
    };
    const ProgramRun r = run("", arguments);
    ASSERT_TRUE(r.finished) << r.text();
    EXPECT_EQ(r.exitCode, 0u) << r.text();
    EXPECT_NE(r.line("engine_create").find(" argc=8 argv=set"), std::string::npos) << r.text();
    const std::vector<std::string> expected{
        "argument " + hex("--one"),
        "argument " + hex("two words"),
        "argument ",
        "argument " + hex("\xc3\xbc"
                          "ber \xe4\xb8\xad\xe6\x96\x87"),
        "argument ",
        "argument ",
        "argument " + hex("\xf0\x9f\x98\x80"),
        "argument " + hex("last"),
    };
    EXPECT_EQ(r.linesOf("argument"), expected) << r.text();
}

// How the window is made: its size scaled by its monitor's DPI, and its title bar in the look of
// the user's apps theme. Each start covers one DPI and one theme value.
TEST_F(TalveroProgram, ScalesTheWindowByItsMonitorsDpiAndGivesItsTitleBarTheAppsThemesLook)
{
    const DWORD dark = 0;
    const DWORD light = 1;
    const wchar_t text[] = L"0";
    const std::string darkCall = "dwm attribute=20 value=1 size=4 window=1";
    const std::string lightCall = "dwm attribute=20 value=0 size=4 window=1";
    struct Case
    {
        const char *script;
        const char *window;
        DWORD themeType;
        const void *themeData;
        DWORD themeSize;
        std::vector<std::string> dwmCalls;
    };
    const Case cases[] = {
        {"dpi=96", "window=0,0,3840,2160 ", REG_DWORD, &dark, sizeof(dark), {darkCall}},
        {"dpi=120", "window=0,0,4800,2700 ", REG_DWORD, &light, sizeof(light), {lightCall}},
        // The value absent or of another type: the title bar is left alone.
        {"dpi=144", "window=0,0,5760,3240 ", REG_NONE, nullptr, 0, {}},
        // 2160 x 97 / 96 = 2182.5, truncated.
        {"dpi=97", "window=0,0,3880,2182 ", REG_SZ, text, sizeof(text), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        removeThemeValue();
        if (c.themeData)
            setThemeValue(c.themeType, c.themeData, c.themeSize);
        const ProgramRun r = run(c.script);
        ASSERT_TRUE(r.finished) << r.text();
        EXPECT_EQ(r.exitCode, 0u) << r.text();
        EXPECT_NE(r.line("shown").find(c.window), std::string::npos) << r.line("shown");
        EXPECT_EQ(r.linesOf("dwm"), c.dwmCalls) << r.text();
        // Set while the window is made, before the engine starts.
        if (!c.dwmCalls.empty()) {
            EXPECT_LT(r.find("dwm"), r.find("engine_create"));
        }
    }

    // The user switches the theme while the program runs: the window reads it again.
    removeThemeValue();
    const ProgramRun r = run("theme-dark theme-light");
    ASSERT_TRUE(r.finished) << r.text();
    EXPECT_EQ(r.linesOf("dwm"), (std::vector<std::string>{darkCall, lightCall})) << r.text();
}

TEST_F(TalveroProgram, TheEngineSeesTheWindowsMessagesFirstAndHearsOfFontChanges)
{
    const ProgramRun r = run("claim ask fontchange dpichanged");
    ASSERT_TRUE(r.finished) << r.text();
    EXPECT_EQ(r.exitCode, 0u);

    // Answered by the view controller, the message goes no further.
    EXPECT_EQ(r.line("asked answered"), "asked answered 4242");

    // A font change: offered to the engine, the fonts reloaded, then the default answer.
    const int offered = r.find("offered WM_FONTCHANGE");
    ASSERT_GE(offered, 0) << r.text();
    EXPECT_EQ(r.journal[offered + 1], "reload_fonts");
    EXPECT_EQ(r.journal[offered + 2], "fontchange answered 0");

    // A new DPI: the window takes the suggested rectangle, the view follows the client area.
    const std::string moved = r.line("dpichanged");
    EXPECT_EQ(moved.rfind("dpichanged window=10,20,1210,920 client=0,0,", 0), 0u) << moved;
    const std::string client =
        moved.substr(moved.find("client=") + 7, moved.find(" view=") - moved.find("client=") - 7);
    EXPECT_EQ(moved.substr(moved.find(" view=") + 6), client) << moved;
}

TEST_F(TalveroProgram, EndsWithOneAndNeverShowsTheWindowWhenTheEngineOrItsViewCannotBeMade)
{
    struct Case
    {
        const char *script;
        const char *errorText;
        const char *released;
    };
    const Case cases[] = {
        // Standard error is a text stream: its line end is the system's.
        {"fail-engine", "Failed to create view controller.\r\n", nullptr},
        {"fail-controller", "Failed to create view controller.\r\n", "engine_destroy"},
        {"no-view", "", "controller_destroy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramRun r = run(c.script);
        ASSERT_TRUE(r.finished) << r.text();
        EXPECT_EQ(r.exitCode, 1u);
        EXPECT_EQ(r.errorText, c.errorText);
        EXPECT_FALSE(r.has("plugin")) << r.text();
        EXPECT_FALSE(r.has("shown")) << r.text();
        EXPECT_FALSE(r.has("next_frame_callback")) << r.text();
        if (c.released) {
            EXPECT_EQ(r.linesOf(c.released).size(), 1u) << r.text();
        }
    }
}

TEST_F(TalveroProgram, EndsWithOneAndSaysWhyWithoutTheApplicationLibrary)
{
    // A copy of the program in a folder without data\app.so.
    const std::wstring folder = moduleFolder() + L"\\runner_without_library";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\TALVERO.exe";
    ASSERT_TRUE(CopyFileW(programPath().c_str(), copy.c_str(), FALSE));
    const ProgramRun r = run("", {}, Start::fromConsole, copy);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.errorText.find("TALVERO: cannot load the application "), std::string::npos)
        << r.errorText;
    EXPECT_NE(r.errorText.find("runner_without_library\\data\\app.so"), std::string::npos)
        << r.errorText;
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(TalveroProgram, AttachesToTheParentsConsoleAndMakesOneOnlyUnderADebugger)
{
    // The test itself has a console, as a command prompt would give.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());

    const ProgramRun fromConsole = run("", {}, Start::fromConsole);
    ASSERT_TRUE(fromConsole.finished) << fromConsole.text();
    EXPECT_NE(fromConsole.line("console").find("attached=1"), std::string::npos)
        << fromConsole.text();
    // Its streams stay where the parent pointed them.
    EXPECT_FALSE(fromConsole.has("resync")) << fromConsole.text();
    FreeConsole();

    const ProgramRun detached = run("", {}, Start::detached);
    ASSERT_TRUE(detached.finished) << detached.text();
    EXPECT_EQ(detached.line("console"), "console attached=0 stdout=0 stderr=0");
    EXPECT_FALSE(detached.has("resync"));

    // Under a debugger: a new console, standard output and error on it, and the engine told.
    const ProgramRun debugged = run("", {}, Start::debugged);
    ASSERT_TRUE(debugged.finished) << debugged.text();
    EXPECT_EQ(debugged.exitCode, 0u);
    EXPECT_EQ(debugged.line("resync"), "resync stdout=1 stderr=1") << debugged.text();
    EXPECT_EQ(debugged.line("console"), "console attached=1 stdout=1 stderr=1");
}

// What the executable carries besides code.
TEST(TalveroExecutable, IsAGuiProgramWithItsManifestVersionBlockAndIcon)
{
    const std::string image = readFile(programPath());
    ASSERT_GT(image.size(), 1024u);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    HMODULE module = LoadLibraryExW(programPath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    auto resource = [module](LPCWSTR name, LPCWSTR type) {
        HRSRC found = FindResourceW(module, name, type);
        if (!found)
            return std::string();
        const auto *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
        return std::string(data, SizeofResource(module, found));
    };

    // The one manifest.
    int manifests = 0;
    EnumResourceNamesW(
        module, MAKEINTRESOURCEW(24),
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
            ++*reinterpret_cast<int *>(count);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);
    const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    for (const char *part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;

    // One icon of 256 x 256 at 32 bits per pixel, stored as PNG, under the identifier the window
    // class loads.
    const std::string group = resource(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(group[4], 1);                                // one image
    EXPECT_EQ(group[6], 0);                                // width 256
    EXPECT_EQ(group[7], 0);                                // height 256
    EXPECT_EQ(static_cast<unsigned char>(group[12]), 32u); // bits per pixel
    const WORD iconId = static_cast<WORD>(static_cast<unsigned char>(group[18]) |
                                          static_cast<unsigned char>(group[19]) << 8);
    const std::string icon = resource(MAKEINTRESOURCEW(iconId), MAKEINTRESOURCEW(3));
    ASSERT_GT(icon.size(), 26u);
    EXPECT_EQ(icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(icon.substr(16, 10), std::string("\0\0\x01\0\0\0\x01\0\x08\x06", 10));
    FreeLibrary(module);

    // The version block.
    const DWORD size = GetFileVersionInfoSizeW(programPath().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(programPath().c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x001C0000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x001C0000u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &length));
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);
    const std::pair<const wchar_t *, const wchar_t *> strings[] = {
        {L"FileDescription", L"TALVERO"}, {L"FileVersion", L"1.0.28"},
        {L"InternalName", L"TALVERO"},    {L"OriginalFilename", L"TALVERO.exe"},
        {L"ProductName", L"TALVERO"},     {L"ProductVersion", L"1.0.28"},
    };
    for (const auto &[key, expected] : strings) {
        wchar_t *value = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length));
        EXPECT_EQ(std::wstring(value), expected);
    }
}

} // namespace
