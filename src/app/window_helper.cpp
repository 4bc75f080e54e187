#include "app/window_helper.h"

#include "app/app_window.h"
#include "app/log_category.h"
#include "app/system_tray.h"
#include "base/debouncer.h"
#include "shell/auto_launch_manager.h"
#include "shell/render_manager.h"
#include "shell/tray_menu_handler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QWindow>

namespace talv {

WindowHelper::WindowHelper(AppWindow *window)
    : m_window(window), m_tray(std::make_unique<SystemTray>()),
      m_trayMenu(std::make_unique<TrayMenuHandler>(*m_tray, iconFile()))
{
    RenderManager::Frames frames;
    frames.stop = [this] {
        if (m_window)
            m_window->pauseFrames();
    };
    frames.restart = [this] {
        if (m_window)
            m_window->resumeFrames();
    };
    frames.inUse = [this] {
        return m_window && m_window->isVisible() && m_window->isActiveWindow();
    };
    m_render = std::make_unique<RenderManager>(Debouncer::instance(), std::move(frames));
}

WindowHelper::~WindowHelper() = default;

QString WindowHelper::iconFile()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("data/assets/assets/images/icon.ico"));
}

WindowHelper *WindowHelper::current()
{
    return dynamic_cast<WindowHelper *>(DesktopShell::current());
}

void WindowHelper::show()
{
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    m_render->resume();
}

void WindowHelper::hideToTray()
{
    if (m_window) {
        // Without a tray a hidden window could not be brought back: it goes to the taskbar.
        if (SystemTray::isAvailable()) {
            m_window->hide();
        } else {
            qCDebug(appLog).noquote() << "[App] no system tray: the window is minimised";
            m_window->showMinimized();
        }
    }
    m_render->schedulePause();
}

void WindowHelper::toggleVisibility()
{
    if (m_window && m_window->isVisible() && !m_window->isMinimized())
        hideToTray();
    else
        show();
}

void WindowHelper::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowHelper::startDragging()
{
    if (!m_window || m_window->isFullScreen())
        return;
    if (QWindow *handle = m_window->windowHandle())
        handle->startSystemMove();
}

void WindowHelper::updateTrayMenu(LiveState &liveState, AppState &appState, bool focus)
{
    m_trayMenu->updateMenu(liveState, appState, focus);
}

void WindowHelper::updateAutoLaunch(bool wanted)
{
    if (!m_autoLaunch)
        m_autoLaunch = std::make_unique<AutoLaunchManager>();
    m_autoLaunch->updateStatus(wanted);
}

void WindowHelper::exit()
{
    QCoreApplication::exit(0);
}

} // namespace talv
