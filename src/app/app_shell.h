#pragma once

#include "control/desktop_shell.h"
#include "control/ui_services.h"

#include <QPointer>

namespace talv {

class AppWindow;

// The desktop shell of this build: the main window shown, hidden and closed, the tray menu and the
// end of the process. The tray is a stand-in that logs the menu it would show.
class AppShell final : public DesktopShell
{
public:
    explicit AppShell(AppWindow *window) : m_window(window) {}

    void show() override;
    void hideToTray() override;
    void updateTrayMenu(LiveState &liveState, AppState &appState, bool focus) override;
    void exit() override;

    // The texts of the tray menu's entries for these holders (separators as "-").
    [[nodiscard]] static QStringList trayMenuEntries(const LiveState &liveState, bool signedIn);

private:
    QPointer<AppWindow> m_window;
};

// The shared kit's dialogs and toasts as the application's operations use them: the confirm
// dialog and toasts of the window's overlay layer; the website as a log line.
class AppUiServices final : public UiServices
{
public:
    explicit AppUiServices(AppWindow *window) : m_window(window) {}

    void showConfirmDialog(const QString &title, const QString &text,
                           std::function<void(std::optional<bool>)> answer) override;
    void showToast(const QString &text) override;
    bool openUrl(const QUrl &url) override;
    void showFirstPage() override;
    [[nodiscard]] QString message(const QString &english, const QString &key) const override;

private:
    QPointer<AppWindow> m_window;
};

} // namespace talv
