#include "app/tray_event_manager.h"

#include "app/system_tray.h"
#include "app/window_helper.h"
#include "shell/render_manager.h"
#include "shell/tray_menu_handler.h"

namespace talv {

TrayEventManager::TrayEventManager(WindowHelper &helper, QObject *parent)
    : QObject(parent), m_helper(helper)
{
    connect(&helper.tray(), &SystemTray::iconClicked, this, [this] { m_helper.show(); });
    connect(&helper.tray(), &SystemTray::itemChosen, this, &TrayEventManager::onItemChosen);
}

void TrayEventManager::onItemChosen(int id)
{
    if (!m_helper.trayMenu().choose(id))
        return;
    m_helper.renderManager().resume();
    m_helper.renderManager().schedulePause();
}

} // namespace talv
