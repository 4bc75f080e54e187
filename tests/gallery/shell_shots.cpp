// The tray's menus: signed out, signed in while connected, and its mode submenu.

#include "gallery/gallery.h"

#include "app/system_tray.h"
#include "shell/tray_menu.h"

#include <QAction>
#include <QMenu>

using namespace talv;
using namespace talv::gallery;

namespace {

QMenu *trayMenu(const TrayMenu::Inputs &inputs, bool modesOnly = false)
{
    int counter = 0;
    QMenu *menu = SystemTray::buildMenu(TrayMenu::build(inputs, counter));
    if (!modesOnly)
        return menu;
    // Takes the first action that has a submenu; if none has one, the whole menu is returned.
    for (QAction *action : menu->actions()) {
        if (QMenu *inner = action->menu()) {
            // Detached before the outer menu goes, because a deleted widget deletes its children
            // and would take the submenu with it. The caller then holds a menu without a parent.
            inner->setParent(nullptr);
            delete menu;
            return inner;
        }
    }
    return menu;
}

} // namespace

TALV_GALLERY_SHOTS(shell)
{
    add({.name = QStringLiteral("shell_tray_menu_signed_out"), .make = [] {
             return trayMenu({false, false, 0});
         }});
    add({.name = QStringLiteral("shell_tray_menu_connected"), .make = [] {
             return trayMenu({true, true, 0});
         }});
    // Differs from the connected menu in its third input, 1 instead of 0, and asks for the submenu
    // alone.
    add({.name = QStringLiteral("shell_tray_mode_menu_global"), .make = [] {
             return trayMenu({true, true, 1}, true);
         }});
}
