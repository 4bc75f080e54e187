#pragma once

#include "control/app_controller.h"
#include "control/app_holders.h"
#include "records/enums.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <variant>

namespace talv {

class AppController;
class AppRootState;
class AppWindow;
class Navigator;
class TrayEventManager;
class TrayStateWatcher;
class WindowEventManager;
class WindowExtManager;

// The root of the screens: it holds the four state holders, the design size of its form, the
// layers around the application (window events, tray, hot keys, system proxy) and the navigator
// whose first screen is chosen by openInitialRoute.
class AppRoot final : public QWidget
{
    Q_OBJECT
public:
    AppRoot(QSizeF designSize, const AppHolders &holders, QWidget *parent = nullptr);
    ~AppRoot() override;

    [[nodiscard]] QSizeF designSize() const { return m_designSize; }
    // Window width / design width: the factor by which screens scale their design units.
    [[nodiscard]] double designScale() const;
    [[nodiscard]] const AppHolders &holders() const { return m_holders; }
    [[nodiscard]] Navigator &navigator() const { return *m_navigator; }
    [[nodiscard]] AppRootState &state() const { return *m_state; }
    [[nodiscard]] TrayStateWatcher &trayStateWatcher() const { return *m_trayWatcher; }

    // The window-event layer hears the channel "window_ext" from now on.
    void listenToWindowExt(WindowExtManager &windowExt);
    // The window-event layer hears the window's events from now on.
    void listenToWindow(AppWindow &window);

    // The application controller in use (GlobalState's); the root replaces it once after the
    // first frame.
    [[nodiscard]] AppController *appController() const;

    // The screen to open first: the home screen of this device type when "login_action" is "1",
    // else its login screen. An error text when the preferences store could not be loaded.
    [[nodiscard]] static std::variant<QWidget *, QString> openInitialRoute(TalvDeviceType type);

signals:
    // The first screen (or the error view) is on top of the navigator.
    void initialRouteShown(QWidget *screen);
    // The work after the first frame is done (AppRootState::onFirstFrame).
    void firstFrameDone();

protected:
    // Watches the paints of the whole application until one reaches this root or a screen in
    // it: a root that its screens cover whole is never painted itself.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showInitialRoute();

    QSizeF m_designSize;
    AppHolders m_holders;
    Navigator *m_navigator = nullptr;
    AppRootState *m_state = nullptr;
    TrayStateWatcher *m_trayWatcher = nullptr;
    WindowEventManager *m_windowEvents = nullptr;
    TrayEventManager *m_trayEvents = nullptr;
    bool m_framePainted = false;
};

// Shows the home screen after a successful login: pushes it on the navigator unless the screen on
// top is one of that type already (the login screen stays below), marks the user signed in and
// rebuilds the tray with focus.
void enterHome(AppRoot &root);

} // namespace talv
