// TALVERO on Windows: loads the application library data\app.so from the folder of its own
// executable, creates the main window (which starts the engine with the program's arguments and
// shows itself with the engine's view after a frame) and runs the engine's message loop until the
// application ends or the window is destroyed.

#include "app/engine_api.h"
#include "runner/arguments_win.h"
#include "runner/engine_library.h"
#include "runner/engine_project.h"
#include "runner/host_window_win.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::wstring executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring::size_type slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Gives the process a new console and points standard output and standard error at it; the
// engine follows.
void CreateAndAttachConsole(const TalvEngineApi *engine)
{
    if (!AllocConsole())
        return;
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
    if (engine)
        engine->resync_output_streams();
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // Loaded first: the console step below tells the engine about new output streams.
    const std::wstring file = executableFolder() + L"\\data\\app.so";
    const talv::EngineLibrary library = talv::EngineLibrary::load(file);

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        CreateAndAttachConsole(library.api());

    if (!library.api()) {
        std::fprintf(stderr, "%s\n",
                     library.failureText(talv::Utf8FromUtf16(file.c_str())).c_str());
        return 1;
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Relative to the folder of the executable, where the engine resolves them.
    talv::EngineProject project = talv::EngineProject::fromDirectory(L"data");
    project.entryArguments = talv::GetCommandLineArguments();

    int result = 0;
    {
        talv::HostWindow window(*library.api(), project);
        if (!window.Create(L"TALVERO", {0, 0}, {3840, 2160})) {
            result = 1;
        } else {
            window.SetQuitOnClose(true);
            // The engine's own loop: the application's start-up runs in it, and the
            // application's exit (from its menu, after its exit steps) ends it.
            result = window.Run();
            CoUninitialize();
        }
    }
    return result;
}
