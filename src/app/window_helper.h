#pragma once

#include "control/desktop_shell.h"

#include <QPointer>

#include <memory>

namespace talv {

class AppWindow;
class AutoLaunchManager;
class RenderManager;
class SystemTray;
class TrayMenuHandler;

// The desktop shell of this build: the main window shown, hidden to the tray, minimised, dragged;
// the tray with its menu; the pause of drawing while the window is hidden or unfocused; the end
// of the process.
class WindowHelper final : public DesktopShell
{
public:
    explicit WindowHelper(AppWindow *window);
    ~WindowHelper() override;

    // The icon of the window and the tray: <program folder>/data/assets/assets/images/icon.ico.
    [[nodiscard]] static QString iconFile();

    void show() override;
    void hideToTray() override;
    void toggleVisibility() override;
    void minimize() override;
    void startDragging() override;
    void updateTrayMenu(LiveState &liveState, AppState &appState, bool focus) override;
    void updateAutoLaunch(bool wanted) override;
    void exit() override;

    [[nodiscard]] RenderManager &renderManager() const { return *m_render; }
    [[nodiscard]] SystemTray &tray() const { return *m_tray; }
    [[nodiscard]] TrayMenuHandler &trayMenu() const { return *m_trayMenu; }

    // The installed shell when it is this kind, else null.
    [[nodiscard]] static WindowHelper *current();

private:
    QPointer<AppWindow> m_window;
    std::unique_ptr<SystemTray> m_tray;
    std::unique_ptr<TrayMenuHandler> m_trayMenu;
    std::unique_ptr<RenderManager> m_render;
    std::unique_ptr<AutoLaunchManager> m_autoLaunch; // made at first use
};

} // namespace talv
