#include "platform/session_events.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace talv {

namespace {

// How long the end of the session or the console close is held back for the exit steps.
constexpr DWORD exitWaitMs = 10000;

class WindowSessionEvents;
std::atomic<WindowSessionEvents *> g_instance{nullptr};

// A hidden top-level window on a thread of its own: only top-level windows receive the session's
// end and the taskbar's re-creation, which are broadcast.
class WindowSessionEvents final : public SessionEvents
{
public:
    static constexpr const wchar_t *className = L"TalveroSessionEvents";

    explicit WindowSessionEvents(Handlers handlers) : m_handlers(std::move(handlers))
    {
        m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_instance = this;
        SetConsoleCtrlHandler(&WindowSessionEvents::onConsole, TRUE);
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, ready] { run(ready); });
        WaitForSingleObject(ready, 5000);
        CloseHandle(ready);
    }

    ~WindowSessionEvents() override
    {
        SetConsoleCtrlHandler(&WindowSessionEvents::onConsole, FALSE);
        SetEvent(m_stop);
        if (m_window)
            PostMessageW(m_window, WM_CLOSE, 0, 0);
        if (m_thread.joinable())
            m_thread.join();
        g_instance = nullptr;
        CloseHandle(m_stop);
    }

private:
    void run(HANDLE ready)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &WindowSessionEvents::onMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, className, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
        SetEvent(ready);
        if (!m_window)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Tells the application to end and holds the caller until the process ends or the wait is
    // over (the system ends the process when the caller returns), or the watcher is destroyed.
    void terminate(const std::string &reason)
    {
        if (!m_terminating.exchange(true) && m_handlers.shouldTerminate)
            m_handlers.shouldTerminate(reason);
        WaitForSingleObject(m_stop, exitWaitMs);
    }

    static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        WindowSessionEvents *self = g_instance.load();
        if (self) {
            if (message == WM_QUERYENDSESSION)
                return TRUE;
            if (message == WM_ENDSESSION) {
                if (wParam)
                    self->terminate("session end");
                return 0;
            }
            if (message == self->m_taskbarCreated && self->m_handlers.taskbarCreated) {
                self->m_handlers.taskbarCreated();
                return 0;
            }
            if (message == WM_CLOSE) {
                DestroyWindow(window);
                return 0;
            }
            if (message == WM_DESTROY) {
                PostQuitMessage(0);
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static BOOL WINAPI onConsole(DWORD event)
    {
        WindowSessionEvents *self = g_instance.load();
        if (!self)
            return FALSE;
        switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The handler thread may return at once: the process is not ended for these.
            if (!self->m_terminating.exchange(true) && self->m_handlers.shouldTerminate)
                self->m_handlers.shouldTerminate("console interrupt");
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            self->terminate("console close");
            return TRUE;
        default:
            return FALSE;
        }
    }

    Handlers m_handlers;
    UINT m_taskbarCreated = 0;
    HWND m_window = nullptr;
    HANDLE m_stop = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_terminating{false};
};

} // namespace

std::unique_ptr<SessionEvents> SessionEvents::create(Handlers handlers)
{
    return std::make_unique<WindowSessionEvents>(std::move(handlers));
}

} // namespace talv
