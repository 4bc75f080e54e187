#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>

namespace talv {

class AppController;
class AppWindow;
class Config;
class WindowExtManager;

// The outermost layer around the application: the reactions to the window's events (focus, a
// minimise, the end of a move or resize) and to the calls of the channel "window_ext" (the taskbar
// made again: the tray is rebuilt with a new icon; the system asks the application to end: the
// exit runs). It also follows the launch-at-startup setting: a change is applied after the
// debounce delay.
class WindowEventManager final : public QObject
{
    Q_OBJECT
public:
    // `controller` gives the application controller in use (may give null); `applyAutoLaunch`
    // switches launch at startup to the wanted state.
    WindowEventManager(Config &config, std::function<AppController *()> controller,
                       std::function<void(bool)> applyAutoLaunch, QObject *parent = nullptr);
    ~WindowEventManager() override;

    // Listens to `windowExt` from now on, for as long as both live.
    void listenTo(WindowExtManager &windowExt);
    // Reacts to the events of `window` from now on.
    void listenTo(AppWindow &window);

private:
    void onTaskbarCreated();
    void onShouldTerminate();
    void onFocusChanged(bool focused);
    void onMinimized();
    void onMoveEnded(QPoint position);
    void onResizeEnded(QSize size);
    void onConfigChanged();

    Config &m_config;
    std::function<AppController *()> m_controller;
    std::function<void(bool)> m_applyAutoLaunch;
    bool m_autoLaunch = false;
};

} // namespace talv
