#include "runner/win32_window_win.h"

#include <dwmapi.h>

namespace talv {

namespace {

constexpr const wchar_t *windowClassName = L"TalveroHostWindow";
constexpr UINT dpiChangedMessage = 0x02E0;
constexpr UINT colorizationChangedMessage = 0x0320;
constexpr DWORD immersiveDarkModeAttribute = 20;

// Window objects alive in the process (not open windows); the class is unregistered at 0.
int liveWindows = 0;

struct ClassRegistration
{
    bool registered = false;
};

ClassRegistration &classRegistration()
{
    static ClassRegistration registration;
    return registration;
}

void registerClassOnce()
{
    ClassRegistration &registration = classRegistration();
    if (registration.registered)
        return;
    WNDCLASSW description{};
    description.style = CS_HREDRAW | CS_VREDRAW;
    description.lpfnWndProc = Win32Window::WndProc;
    description.hInstance = GetModuleHandleW(nullptr);
    description.hIcon = LoadIconW(description.hInstance, MAKEINTRESOURCEW(101));
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.lpszClassName = windowClassName;
    RegisterClassW(&description);
    registration.registered = true;
}

// Lets the system scale the title bar and borders with the monitor's DPI, where it offers that.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using Function = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

void fill(HWND child, const RECT &area)
{
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

} // namespace

Win32Window::Win32Window(DpiQuery dpiQuery) : m_dpiQuery(dpiQuery)
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    --liveWindows;
    Destroy();
}

bool Win32Window::Create(const std::wstring &title, Origin origin, Extent size)
{
    Destroy();
    registerClassOnce();

    const POINT target{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = static_cast<double>(m_dpiQuery(monitor)) / 96.0;
    HWND window = CreateWindowExW(
        0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, static_cast<int>(origin.x * scale),
        static_cast<int>(origin.y * scale), static_cast<int>(size.width * scale),
        static_cast<int>(size.height * scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    UpdateTheme(window);
    return OnCreate();
}

void Win32Window::Destroy()
{
    OnDestroy();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (liveWindows == 0) {
        UnregisterClassW(windowClassName, nullptr);
        classRegistration().registered = false;
    }
}

bool Win32Window::Show()
{
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

void Win32Window::SetChildContent(HWND child)
{
    m_child = child;
    SetParent(child, m_window);
    fill(child, clientArea());
    SetFocus(child);
}

RECT Win32Window::clientArea() const
{
    RECT area{};
    GetClientRect(m_window, &area);
    return area;
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *creation = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self)
        return self->MessageHandler(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        m_window = nullptr;
        Destroy();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case dpiChangedMessage: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_child)
            fill(m_child, clientArea());
        return 0;
    case WM_ACTIVATE:
        if (m_child)
            SetFocus(m_child);
        return 0;
    case colorizationChangedMessage:
        UpdateTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::OnCreate()
{
    return true;
}

void Win32Window::OnDestroy() {}

void Win32Window::UpdateTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace talv
