#pragma once

#include "shell/tray_menu.h"

#include <QString>

namespace talv {

class AppState;
class LiveState;
class TrayFacility;

// The tray's icon, tooltip and context menu, rebuilt from the holders, and the actions of its
// items. The desktop screens' connect button and mode drop-down are reached through the keys the
// node controller holds: the connect button's object has the invokable `toggle()`, the
// drop-down's the invokable `select(int)`.
class TrayMenuHandler final
{
public:
    static constexpr const char *toolTip = "TalveroApp";

    // `tray` outlives the handler; `iconFile` is the tray icon's file.
    TrayMenuHandler(TrayFacility &tray, QString iconFile);

    // With `focus` the icon is first removed, so the system shows it afresh.
    void updateMenu(const LiveState &liveState, const AppState &appState, bool focus);

    // Runs the action of the current menu's item `id`; false when the menu has no such item.
    bool choose(int id);

    void onOpenPanel();
    void onToggleConnect();
    void onSmartMode() { selectMode(0); }
    void onGlobalMode() { selectMode(1); }
    void onExit();

    [[nodiscard]] const TrayMenu &menu() const { return m_menu; }
    // How many times the menu was built.
    [[nodiscard]] int rebuildCount() const { return m_rebuilds; }

private:
    void selectMode(int index);

    TrayFacility &m_tray;
    QString m_iconFile;
    TrayMenu m_menu;
    int m_idCounter = 0;
    int m_rebuilds = 0;
};

} // namespace talv
