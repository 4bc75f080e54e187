#pragma once

#include <memory>

namespace talv {

class AppState;
class LiveState;

// The desktop shell around the screens as the application's operations see it: the main window,
// the tray and the end of the process. It exists only in the desktop form; every caller skips its
// call when none is installed (the other forms).
class DesktopShell
{
public:
    virtual ~DesktopShell() = default;

    // Shows the window (restored when minimised), focuses it and puts it into the taskbar.
    virtual void show() = 0;
    // Hides the window and takes it out of the taskbar.
    virtual void hideToTray() = 0;
    // Hides a visible window to the tray, shows a hidden one.
    virtual void toggleVisibility() {}
    // Minimises the window (the minimise button of the desktop windows).
    virtual void minimize() {}
    // Starts moving the window with the pointer (the drag area of the desktop windows); ignored
    // in full screen.
    virtual void startDragging() {}
    // Rebuilds the tray icon, tooltip and context menu from the holders; returns at once.
    virtual void updateTrayMenu(LiveState &liveState, AppState &appState, bool focus) = 0;
    // Switches launch at startup on or off when it is not so already; returns at once.
    virtual void updateAutoLaunch(bool wanted) { (void)wanted; }
    // Ends the process with exit code 0.
    virtual void exit() = 0;

    // The installed shell, or null (not the desktop form, or not yet made).
    [[nodiscard]] static DesktopShell *current();
    // Installs `shell` (null removes it). The shell lives until replaced.
    static void install(std::shared_ptr<DesktopShell> shell);
};

} // namespace talv
