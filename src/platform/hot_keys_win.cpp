#include "platform/hot_keys.h"

#include <windows.h>

#include <future>
#include <map>
#include <thread>

namespace talv {

namespace {

constexpr UINT addMessage = WM_APP + 1;
constexpr UINT removeAllMessage = WM_APP + 2;
constexpr UINT quitMessage = WM_APP + 3;

struct AddRequest
{
    unsigned key = 0;
    unsigned modifiers = 0;
    std::function<void()> pressed;
    FacilityStatus result;
};

// RegisterHotKey on a message-only window of a thread of its own: the registrations and the
// WM_HOTKEY messages belong to that thread, whatever thread calls add and removeAll.
class Win32HotKeys final : public HotKeys
{
public:
    Win32HotKeys()
    {
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        m_thread = std::thread([this, &made] { run(made); });
        m_window = window.get();
    }

    ~Win32HotKeys() override
    {
        if (m_window)
            SendMessageW(m_window, quitMessage, 0, 0);
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string unavailableReason() const override
    {
        return m_window ? std::string() : "the hot-key window could not be made";
    }

    FacilityStatus add(unsigned key, unsigned modifiers, std::function<void()> pressed) override
    {
        if (!m_window)
            return FacilityStatus::failed(unavailableReason());
        AddRequest request{key, modifiers, std::move(pressed), {}};
        SendMessageW(m_window, addMessage, 0, reinterpret_cast<LPARAM>(&request));
        return request.result;
    }

    void removeAll() override
    {
        if (m_window)
            SendMessageW(m_window, removeAllMessage, 0, 0);
    }

private:
    void run(std::promise<HWND> &made)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Win32HotKeys::windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TalveroHotKeys";
        RegisterClassW(&windowClass); // already registered by an earlier object: fine
        HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        made.set_value(window);
        if (!window)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *self = reinterpret_cast<Win32HotKeys *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(window, message, wParam, lParam);
        switch (message) {
        case addMessage:
            self->addHere(*reinterpret_cast<AddRequest *>(lParam));
            return 0;
        case removeAllMessage:
            self->removeAllHere();
            return 0;
        case quitMessage:
            self->removeAllHere();
            DestroyWindow(window);
            PostQuitMessage(0);
            return 0;
        case WM_HOTKEY: {
            const auto found = self->m_pressed.find(static_cast<int>(wParam));
            if (found != self->m_pressed.end() && found->second)
                found->second();
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    void addHere(AddRequest &request)
    {
        if (request.modifiers & (capsLock | fn)) {
            request.result =
                FacilityStatus::failed("Caps Lock and Fn cannot be hot-key modifiers here");
            return;
        }
        UINT flags = MOD_NOREPEAT;
        if (request.modifiers & alt)
            flags |= MOD_ALT;
        if (request.modifiers & control)
            flags |= MOD_CONTROL;
        if (request.modifiers & shift)
            flags |= MOD_SHIFT;
        if (request.modifiers & meta)
            flags |= MOD_WIN;
        const int id = m_nextId++;
        if (!RegisterHotKey(m_window, id, flags, request.key)) {
            const DWORD error = GetLastError();
            request.result = FacilityStatus::failed(
                error == ERROR_HOTKEY_ALREADY_REGISTERED
                    ? std::string("the combination is taken by another program")
                    : "RegisterHotKey failed with error " + std::to_string(error));
            return;
        }
        m_pressed[id] = std::move(request.pressed);
        request.result = {};
    }

    void removeAllHere()
    {
        for (const auto &entry : m_pressed)
            UnregisterHotKey(m_window, entry.first);
        m_pressed.clear();
    }

    std::thread m_thread;
    HWND m_window = nullptr;
    std::map<int, std::function<void()>> m_pressed; // only used on the window's thread
    int m_nextId = 1;
};

} // namespace

std::unique_ptr<HotKeys> HotKeys::create()
{
    return std::make_unique<Win32HotKeys>();
}

} // namespace talv
