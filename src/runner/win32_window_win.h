#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace talv {

// A top-level window of the program: registers the one window class of the process, creates a
// hidden overlapped window scaled to the DPI of the monitor it appears on, hands every message
// to MessageHandler, keeps one child window filling its client area and focused, follows DPI
// changes and the user's light or dark apps theme, and posts the quit message when destroyed if
// told to.
class Win32Window
{
public:
    // The effective DPI of a monitor.
    using DpiQuery = std::uint32_t (*)(void *monitor);

    struct Origin
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    struct Extent
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    explicit Win32Window(DpiQuery dpiQuery);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, at `origin` with `size`, both in logical pixels (96 per inch),
    // then OnCreate; true when both succeeded. A window the object already has is destroyed first.
    bool Create(const std::wstring &title, Origin origin, Extent size);
    // OnDestroy, then the window (if any) is destroyed, and the class unregistered when no window
    // object is left.
    void Destroy();
    // Shows the window; true when it was visible before.
    bool Show();
    // `child` becomes the one child window: it fills the client area and has the focus.
    void SetChildContent(HWND child);
    void SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    [[nodiscard]] HWND handle() const { return m_window; }
    [[nodiscard]] RECT clientArea() const;

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Gives the title bar the dark look when the user's apps theme is dark, the light one when it
    // is light; leaves it when the theme cannot be read.
    static void UpdateTheme(HWND window);

protected:
    virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Runs once the window exists; false makes Create fail.
    virtual bool OnCreate();
    // Runs when the window is destroyed, possibly twice: it must be safe to run again.
    virtual void OnDestroy();

private:
    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
    DpiQuery m_dpiQuery;
};

} // namespace talv
