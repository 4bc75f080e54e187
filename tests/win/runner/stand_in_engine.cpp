// A stand-in for the application library on Windows, without the toolkit: it implements the engine
// table, writes every call it receives, one a line, to the file named by TALV_ENGINE_JOURNAL, and
// acts on the words of TALV_ENGINE_SCRIPT:
//   fail-engine, fail-controller, no-view   that step fails
//   dpi=<n>              the DPI its monitor query answers (96 otherwise)
//   claim                it handles message WM_APP + 7 of the top-level window itself (answer 4242)
// and, once the window has been shown, one after the other:
//   fontchange           sends WM_FONTCHANGE to the top-level window
//   ask                  sends WM_APP + 7 to the top-level window and writes the answer
//   theme-dark, theme-light   writes AppsUseLightTheme and sends the colourisation message
//   dpichanged           sends WM_DPICHANGED suggesting (10, 20, 1210, 920)
//   hold=<ms>            waits that long, the window open
//   keep                 does not close the window at the end
//   exit                 the application ends itself (as from its menu): that ends the engine's
//                        loop, and does nothing when the engine's loop does not run
// After the last word the top-level window is closed (WM_CLOSE), unless `keep` or `exit`.
//
// Like the application, it lives in the engine's loop (engine_run): its start-up makes the view
// there, so the view's window does not exist before the loop runs, and its exit ends that loop.
// The view is a child window that draws frames: one when it is made, and one for each redraw
// request. The next-frame callback runs after a frame that follows its registration.
#include "app/engine_api.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

struct TalvEngine
{
    TalvFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
};

struct TalvView
{
    HWND window = nullptr;
};

struct TalvViewController
{
    TalvEngine *engine = nullptr;
    TalvView view;
    HWND holder = nullptr;
    int width = 0;
    int height = 0;
    int frames = 0;
};

struct TalvPluginRegistrar
{
    std::string name;
};

namespace {

constexpr UINT frameMessage = WM_APP + 1;
constexpr UINT scriptMessage = WM_APP + 2;
constexpr UINT askedMessage = WM_APP + 7;

TalvViewController *liveController = nullptr;
// The engine's loop: whether it runs, and the exit the application asked for.
bool loopRunning = false;
bool exitRequested = false;
std::wstring topClassName;
std::vector<std::string> scriptWords;
size_t nextWord = 0;

void journal(const std::string &line)
{
    const char *file = std::getenv("TALV_ENGINE_JOURNAL");
    if (!file)
        return;
    if (FILE *out = std::fopen(file, "ab")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

std::vector<std::string> words()
{
    std::vector<std::string> result;
    if (const char *script = std::getenv("TALV_ENGINE_SCRIPT")) {
        std::istringstream in(script);
        for (std::string word; in >> word;)
            result.push_back(word);
    }
    return result;
}

bool hasWord(const std::string &wanted)
{
    for (const std::string &word : words()) {
        if (word == wanted)
            return true;
    }
    return false;
}

std::string valueOf(const std::string &prefix)
{
    for (const std::string &word : words()) {
        if (word.rfind(prefix, 0) == 0)
            return word.substr(prefix.size());
    }
    return {};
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

std::string narrow(const wchar_t *text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

std::string rectText(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Whether the stream writes to a character device: a console.
bool isConsole(FILE *stream)
{
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) == FILE_TYPE_CHAR;
}

HWND topWindow(TalvViewController *controller)
{
    return GetAncestor(controller->view.window, GA_ROOT);
}

void drawFrame(TalvViewController *controller)
{
    ++controller->frames;
    InvalidateRect(controller->view.window, nullptr, TRUE);
    UpdateWindow(controller->view.window);
    journal("frame " + std::to_string(controller->frames));
    TalvEngine *engine = controller->engine;
    if (engine->nextFrame) {
        const TalvFrameCallback callback = engine->nextFrame;
        engine->nextFrame = nullptr;
        callback(engine->nextFrameData);
        HWND top = topWindow(controller);
        RECT window{};
        RECT client{};
        RECT view{};
        GetWindowRect(top, &window);
        GetClientRect(top, &client);
        GetClientRect(controller->view.window, &view);
        wchar_t className[256] = {};
        GetClassNameW(top, className, 256);
        topClassName = className;
        journal("shown visible=" + std::to_string(IsWindowVisible(top) ? 1 : 0) + " window=" +
                rectText(window) + " client=" + rectText(client) + " view=" + rectText(view) +
                " focus=" + std::to_string(GetFocus() == controller->view.window ? 1 : 0));
        scriptWords = words();
        nextWord = 0;
        PostMessageW(controller->view.window, scriptMessage, 0, 0);
    }
}

void setLightTheme(DWORD light)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&light), sizeof(light));
        RegCloseKey(key);
    }
}

// Runs the next word of the script, then posts itself for the one after.
void runScriptStep(TalvViewController *controller)
{
    HWND top = topWindow(controller);
    if (nextWord >= scriptWords.size()) {
        if (!hasWord("keep") && !hasWord("exit")) {
            journal("closing");
            PostMessageW(top, WM_CLOSE, 0, 0);
        }
        return;
    }
    const std::string word = scriptWords[nextWord++];
    if (word == "exit") {
        // The application's exit: it ends the engine's loop, and only that.
        if (loopRunning) {
            exitRequested = true;
            journal("exit requested");
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        } else {
            journal("exit ignored: the engine's loop does not run");
        }
        return;
    }
    if (word == "fontchange") {
        const LRESULT answer = SendMessageW(top, WM_FONTCHANGE, 0, 0);
        journal("fontchange answered " + std::to_string(answer));
    } else if (word == "ask") {
        const LRESULT answer = SendMessageW(top, askedMessage, 0, 0);
        journal("asked answered " + std::to_string(answer));
    } else if (word == "theme-dark" || word == "theme-light") {
        setLightTheme(word == "theme-light" ? 1 : 0);
        SendMessageW(top, 0x0320, 0, 0);
        journal("theme changed");
    } else if (word == "dpichanged") {
        RECT suggested{10, 20, 1210, 920};
        SendMessageW(top, 0x02E0, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        RECT window{};
        RECT client{};
        RECT view{};
        GetWindowRect(top, &window);
        GetClientRect(top, &client);
        GetClientRect(controller->view.window, &view);
        journal("dpichanged window=" + rectText(window) + " client=" + rectText(client) +
                " view=" + rectText(view));
    } else if (word.rfind("hold=", 0) == 0) {
        // The window keeps painting meanwhile; the timer runs the next word.
        SetTimer(controller->view.window, 1, static_cast<UINT>(std::atoi(word.c_str() + 5)),
                 nullptr);
        return;
    }
    PostMessageW(controller->view.window, scriptMessage, 0, 0);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case frameMessage:
        if (liveController)
            drawFrame(liveController);
        return 0;
    case WM_TIMER:
        KillTimer(window, wparam);
        [[fallthrough]];
    case scriptMessage:
        if (liveController)
            runScriptStep(liveController);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        HBRUSH ground = CreateSolidBrush(RGB(0x1B, 0x2F, 0x8F));
        FillRect(dc, &area, ground);
        DeleteObject(ground);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
        std::wstring text = L"engine stand-in: frame " +
                            std::to_wstring(liveController ? liveController->frames : 0) +
                            L", view " + std::to_wstring(area.right) + L" x " +
                            std::to_wstring(area.bottom);
        RECT line{40, 40, area.right, 80};
        DrawTextW(dc, text.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// The COM apartment the calling thread is in: "sta", "mta" or "none". Asking for the other kind
// fails on a thread that is already in one.
std::string apartment()
{
    const HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (multi == RPC_E_CHANGED_MODE)
        return "sta";
    if (SUCCEEDED(multi))
        CoUninitialize();
    return multi == S_FALSE ? "mta" : "none";
}

HINSTANCE selfModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&viewProc), &module);
    return module;
}

TalvEngine *engineCreate(const TalvEngineProject *project)
{
    journal("engine_create assets=" + narrow(project->asset_folder) +
            " icu=" + narrow(project->icu_data_file) + " app=" + narrow(project->app_library) +
            " entry=" + project->entry_name + " argc=" + std::to_string(project->entry_argc) +
            " argv=" + (project->entry_argv ? "set" : "none"));
    for (int i = 0; i < project->entry_argc; ++i)
        journal("argument " + hex(project->entry_argv[i]));
    journal("console attached=" + std::to_string(GetConsoleCP() != 0 ? 1 : 0) +
            " stdout=" + std::to_string(isConsole(stdout) ? 1 : 0) +
            " stderr=" + std::to_string(isConsole(stderr) ? 1 : 0));
    journal("com apartment=" + apartment());
    if (hasWord("fail-engine"))
        return nullptr;
    return new TalvEngine;
}

void engineDestroy(TalvEngine *engine)
{
    journal("engine_destroy");
    delete engine;
}

TalvPluginRegistrar *engineRegistrar(TalvEngine *, const char *name)
{
    static std::vector<TalvPluginRegistrar *> all;
    all.push_back(new TalvPluginRegistrar{name});
    return all.back();
}

#define TALV_STAND_IN_PLUGIN(field)                                                                \
    void register_##field(TalvPluginRegistrar *registrar)                                          \
    {                                                                                              \
        journal("plugin " #field " registrar=" + registrar->name);                                 \
    }
TALV_STAND_IN_PLUGIN(app_links)
TALV_STAND_IN_PLUGIN(audio)
TALV_STAND_IN_PLUGIN(connectivity)
TALV_STAND_IN_PLUGIN(file_selector)
TALV_STAND_IN_PLUGIN(hot_keys)
TALV_STAND_IN_PLUGIN(permissions)
TALV_STAND_IN_PLUGIN(system_proxy)
TALV_STAND_IN_PLUGIN(screen_info)
TALV_STAND_IN_PLUGIN(tray)
TALV_STAND_IN_PLUGIN(url_launcher)
TALV_STAND_IN_PLUGIN(window_ext)
TALV_STAND_IN_PLUGIN(window_manager)
TALV_STAND_IN_PLUGIN(single_instance)
#undef TALV_STAND_IN_PLUGIN

void setNextFrameCallback(TalvEngine *engine, TalvFrameCallback callback, void *data)
{
    journal("next_frame_callback");
    engine->nextFrame = callback;
    engine->nextFrameData = data;
}

void reloadFonts(TalvEngine *)
{
    journal("reload_fonts");
}

// The application's start-up, in the engine's loop: its view comes to be, with a first frame.
void makeView(TalvViewController *controller)
{
    controller->view.window =
        CreateWindowExW(0, L"TalvStandInView", L"", WS_CHILD | WS_VISIBLE, 0, 0, controller->width,
                        controller->height, controller->holder, nullptr, selfModule(), nullptr);
    journal("view made");
    drawFrame(controller);
}

int run(TalvEngine *)
{
    journal("run");
    loopRunning = true;
    if (liveController && !liveController->view.window)
        makeView(liveController);
    int code = 0;
    MSG message;
    while (!exitRequested) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            code = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    loopRunning = false;
    journal("run ended code=" + std::to_string(code));
    return code;
}

TalvViewController *controllerCreate(int width, int height, TalvEngine *engine)
{
    journal("controller_create " + std::to_string(width) + "x" + std::to_string(height));
    if (hasWord("fail-controller"))
        return nullptr;
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProc;
    viewClass.hInstance = selfModule();
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = L"TalvStandInView";
    RegisterClassW(&viewClass);
    auto *controller = new TalvViewController;
    controller->engine = engine;
    controller->width = width;
    controller->height = height;
    // The view will be made inside a hidden window of its own until the host takes it: once the
    // engine's loop runs.
    controller->holder = CreateWindowExW(0, L"TalvStandInView", L"", WS_OVERLAPPED, 0, 0, width,
                                         height, nullptr, nullptr, selfModule(), nullptr);
    liveController = controller;
    return controller;
}

void controllerDestroy(TalvViewController *controller)
{
    MSG quit;
    const bool quitPending = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    journal("controller_destroy quit_pending=" + std::to_string(quitPending ? 1 : 0) +
            " loop_running=" + std::to_string(loopRunning ? 1 : 0));
    liveController = nullptr;
    if (controller->view.window)
        DestroyWindow(controller->view.window);
    DestroyWindow(controller->holder);
    delete controller->engine;
    delete controller;
}

TalvEngine *controllerEngine(TalvViewController *controller)
{
    return controller->engine;
}

TalvView *controllerView(TalvViewController *controller)
{
    return hasWord("no-view") ? nullptr : &controller->view;
}

void redraw(TalvViewController *controller)
{
    journal("redraw");
    // Without a view yet its first frame comes when it is made.
    if (controller->view.window)
        PostMessageW(controller->view.window, frameMessage, 0, 0);
}

TalvMessageAnswer handleMessage(TalvViewController *, void *, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_FONTCHANGE)
        journal("offered WM_FONTCHANGE");
    if (message == askedMessage && hasWord("claim")) {
        journal("claimed");
        return {1, 4242};
    }
    return {0, 0};
}

void *nativeWindow(TalvView *view)
{
    return view->window;
}

uint32_t monitorDpi(void *monitor)
{
    const std::string dpi = valueOf("dpi=");
    journal(std::string("monitor_dpi monitor=") + (monitor ? "set" : "none"));
    return dpi.empty() ? 96 : static_cast<uint32_t>(std::atoi(dpi.c_str()));
}

void resyncOutputStreams()
{
    journal("resync stdout=" + std::to_string(isConsole(stdout) ? 1 : 0) +
            " stderr=" + std::to_string(isConsole(stderr) ? 1 : 0));
}

const TalvEngineApi api = {
    TALV_ENGINE_API_VERSION,
    engineCreate,
    engineDestroy,
    engineRegistrar,
    setNextFrameCallback,
    reloadFonts,
    run,
    controllerCreate,
    controllerDestroy,
    controllerEngine,
    controllerView,
    redraw,
    handleMessage,
    nativeWindow,
    monitorDpi,
    resyncOutputStreams,
    {register_app_links, register_audio, register_connectivity, register_file_selector,
     register_hot_keys, register_permissions, register_system_proxy, register_screen_info,
     register_tray, register_url_launcher, register_window_ext, register_window_manager,
     register_single_instance},
};

} // namespace

extern "C" TALV_ENGINE_EXPORT const TalvEngineApi *talv_engine_api()
{
    return &api;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH && !topClassName.empty()) {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        const bool registered =
            GetClassInfoExW(GetModuleHandleW(nullptr), topClassName.c_str(), &description) != 0;
        journal("exit class_registered=" + std::to_string(registered ? 1 : 0));
    }
    return TRUE;
}
