#include "shell/tray_menu_handler.h"
#include "shell/log_category.h"

#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "nodes/mode_switch.h"
#include "nodes/node_controller.h"
#include "records/live_state.h"
#include "service_api/user_controller.h"
#include "shell/tray_facility.h"

#include <QDebug>

namespace talv {

TrayMenuHandler::TrayMenuHandler(TrayFacility &tray, QString iconFile)
    : m_tray(tray), m_iconFile(std::move(iconFile))
{
}

void TrayMenuHandler::updateMenu(const LiveState &liveState, const AppState &, bool focus)
{
    if (focus)
        m_tray.destroyIcon();
    m_tray.setIcon(m_iconFile);
    m_tray.setToolTip(QString::fromLatin1(toolTip));

    const ControllerRegistry &registry = ControllerRegistry::instance();
    const UserController *user = registry.find<UserController>();
    TrayMenu::Inputs inputs;
    inputs.signedIn = user && user->loggedIn();
    inputs.running = liveState.runTime().has_value();
    if (const NodeController *nodes = registry.find<NodeController>())
        inputs.modeIndex = nodes->modeIndex();
    m_menu = TrayMenu::build(inputs, m_idCounter);
    ++m_rebuilds;
    m_tray.setContextMenu(m_menu);
}

bool TrayMenuHandler::choose(int id)
{
    const TrayMenuItem *item = m_menu.find(id);
    if (!item)
        return false;
    switch (item->action) {
    case TrayAction::openPanel:
        onOpenPanel();
        break;
    case TrayAction::toggleConnect:
        onToggleConnect();
        break;
    case TrayAction::smartMode:
        onSmartMode();
        break;
    case TrayAction::globalMode:
        onGlobalMode();
        break;
    case TrayAction::exit:
        onExit();
        break;
    case TrayAction::none:
        break;
    }
    return true;
}

void TrayMenuHandler::onOpenPanel()
{
    if (DesktopShell *shell = DesktopShell::current())
        shell->show();
}

void TrayMenuHandler::onToggleConnect()
{
    // The same press as the home page's connect button, the plan check included.
    if (ConnectionSession *session = ConnectionSession::inUse())
        session->press();
    else
        qCWarning(shellLog).noquote() << "[Tray] no connection to press";
}

void TrayMenuHandler::selectMode(int index)
{
    // The mode switch marks the mode it switched to; one that did not happen marks nothing.
    if (NodeController *nodes = ControllerRegistry::instance().find<NodeController>())
        nodes->modeSwitch().select(index);
}

void TrayMenuHandler::onExit()
{
    if (AppController *controller = GlobalState::instance().appController())
        controller->handleExit();
    else
        endProcess();
}

} // namespace talv
