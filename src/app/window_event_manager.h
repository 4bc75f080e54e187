#pragma once

#include <QObject>

namespace talv {

class AppRoot;
class WindowExtManager;

// The outermost layer around the application: the reactions to the window's events and to the
// calls of the channel "window_ext" (the taskbar made again: the tray is rebuilt with a new icon;
// the system asks the application to end: the exit runs).
class WindowEventManager final : public QObject
{
    Q_OBJECT
public:
    explicit WindowEventManager(AppRoot &root);
    ~WindowEventManager() override;

    // Listens to `windowExt` from now on, for as long as both live.
    void listenTo(WindowExtManager &windowExt);

private:
    void onTaskbarCreated();
    void onShouldTerminate();

    AppRoot &m_root;
};

} // namespace talv
