// The program's base window in the test's own process: the quit message on destruction, the one
// window class shared by window objects, destruction run twice, a second Create, and the child
// content that fills the client area and follows it.
#include "runner/win32_window_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using talv::Win32Window;

namespace {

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

std::uint32_t dpi96(void *)
{
    return 96;
}

class CountingWindow final : public Win32Window
{
public:
    CountingWindow() : Win32Window(dpi96) {}

    int destroyed = 0;
    std::vector<UINT> messages;

protected:
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        messages.push_back(message);
        return Win32Window::MessageHandler(window, message, wparam, lparam);
    }
    void OnDestroy() override { ++destroyed; }
};

// Quit messages waiting in the thread's queue, removed.
std::vector<WPARAM> takeQuitMessages()
{
    std::vector<WPARAM> codes;
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        codes.push_back(message.wParam);
    return codes;
}

bool classRegistered(const std::wstring &name)
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    return GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &description) != 0;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

TEST(Win32Window, PostsOneQuitMessageWithCodeZeroOnDestructionOnlyWhenToldTo)
{
    for (const bool quitOnClose : {false, true}) {
        SCOPED_TRACE(quitOnClose);
        takeQuitMessages();
        CountingWindow window;
        ASSERT_TRUE(window.Create(L"test", {0, 0}, {300, 200}));
        window.SetQuitOnClose(quitOnClose);
        window.destroyed = 0;
        DestroyWindow(window.handle());
        EXPECT_EQ(window.handle(), nullptr);
        EXPECT_EQ(window.destroyed, 1);
        EXPECT_EQ(takeQuitMessages(), quitOnClose ? std::vector<WPARAM>{0} : std::vector<WPARAM>{});
    }
}

TEST(Win32Window, RegistersTheClassOnceAndUnregistersItAfterTheLastWindowObject)
{
    auto first = std::make_unique<CountingWindow>();
    auto second = std::make_unique<CountingWindow>();
    ASSERT_TRUE(first->Create(L"first", {0, 0}, {300, 200}));
    ASSERT_TRUE(second->Create(L"second", {10, 10}, {300, 200}));
    const std::wstring name = classOf(first->handle());
    EXPECT_EQ(classOf(second->handle()), name);

    first.reset();
    EXPECT_TRUE(classRegistered(name));
    ASSERT_TRUE(IsWindow(second->handle()));
    second.reset();
    EXPECT_FALSE(classRegistered(name));

    // And again from the start.
    CountingWindow third;
    ASSERT_TRUE(third.Create(L"third", {0, 0}, {300, 200}));
    EXPECT_TRUE(classRegistered(name));
}

TEST(Win32Window, DestroyAndASecondCreateDoAwayWithTheWindowItHas)
{
    CountingWindow window;
    ASSERT_TRUE(window.Create(L"test", {0, 0}, {300, 200}));
    // The handler hears nothing before the window is tied to its object.
    ASSERT_FALSE(window.messages.empty());
    EXPECT_NE(window.messages.front(), static_cast<UINT>(WM_GETMINMAXINFO));
    EXPECT_NE(window.messages.front(), static_cast<UINT>(WM_NCCREATE));

    const HWND first = window.handle();
    ASSERT_TRUE(window.Create(L"test", {0, 0}, {300, 200}));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_NE(window.handle(), nullptr);

    // Destroy runs the destruction steps itself and again on the window's WM_DESTROY.
    window.destroyed = 0;
    const HWND second = window.handle();
    window.Destroy();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_EQ(window.destroyed, 2);
}

TEST(Win32Window, KeepsTheChildContentFillingTheClientArea)
{
    useUnmanagedWineWindows();
    CountingWindow window;
    ASSERT_TRUE(window.Create(L"test", {0, 0}, {400, 300}));
    window.Show();
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 window.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    window.SetChildContent(child);
    auto childRect = [child] {
        RECT r{};
        GetClientRect(child, &r);
        return r;
    };
    RECT client = window.clientArea();
    EXPECT_EQ(childRect().right, client.right);
    EXPECT_EQ(childRect().bottom, client.bottom);
    EXPECT_EQ(GetFocus(), child);

    SetWindowPos(window.handle(), nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    client = window.clientArea();
    EXPECT_GT(client.right, 400);
    EXPECT_EQ(childRect().right, client.right);
    EXPECT_EQ(childRect().bottom, client.bottom);
}

// The window's place and size come from the DPI of the monitor nearest to its origin, also when
// the origin lies on no monitor; each product is truncated.
TEST(Win32Window, ScalesByTheDpiOfTheMonitorNearestToTheOrigin)
{
    static HMONITOR asked = nullptr;
    static std::uint32_t answer = 96;
    class ScaledWindow final : public Win32Window
    {
    public:
        ScaledWindow()
            : Win32Window([](void *monitor) {
                  asked = static_cast<HMONITOR>(monitor);
                  return answer;
              })
        {
        }
    };
    struct Case
    {
        LONG x, y, width, height;
        std::uint32_t dpi;
        RECT expected;
    };
    const Case cases[] = {
        {100, 50, 400, 300, 144, {150, 75, 750, 525}},
        {8, 8, 401, 299, 120, {10, 10, 511, 383}},
        {-40000, 30000, 200, 100, 192, {-80000, 60000, -79600, 60200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        asked = nullptr;
        answer = c.dpi;
        const HMONITOR nearest = MonitorFromPoint({c.x, c.y}, MONITOR_DEFAULTTONEAREST);
        ASSERT_NE(nearest, nullptr);
        ScaledWindow window;
        ASSERT_TRUE(window.Create(L"scaled", {c.x, c.y}, {c.width, c.height}));
        EXPECT_EQ(asked, nearest);
        RECT placed{};
        GetWindowRect(window.handle(), &placed);
        EXPECT_EQ(placed.left, c.expected.left);
        EXPECT_EQ(placed.top, c.expected.top);
        EXPECT_EQ(placed.right - placed.left, c.expected.right - c.expected.left);
        EXPECT_EQ(placed.bottom - placed.top, c.expected.bottom - c.expected.top);
        EXPECT_FALSE(IsWindowVisible(window.handle()));
    }
}

} // namespace
