#include "shell/tray_menu_handler.h"
#include "shell/log_category.h"

#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "records/live_state.h"
#include "service_api/user_controller.h"
#include "shell/tray_facility.h"

#include <QDebug>
#include <QMetaObject>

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
    NodeController *nodes = ControllerRegistry::instance().find<NodeController>();
    // Without the connect button on screen there is nothing to press.
    if (!nodes || !nodes->connectButtonKey)
        return;
    if (!QMetaObject::invokeMethod(nodes->connectButtonKey, "toggle", Qt::DirectConnection))
        qCWarning(shellLog).noquote() << "[Tray] the connect button cannot be pressed";
}

void TrayMenuHandler::selectMode(int index)
{
    NodeController *nodes = ControllerRegistry::instance().find<NodeController>();
    if (!nodes || !nodes->modeMenuKey)
        return;
    if (!QMetaObject::invokeMethod(nodes->modeMenuKey, "select", Qt::DirectConnection,
                                   Q_ARG(int, index))) {
        qCWarning(shellLog).noquote() << "[Tray] the mode drop-down cannot be set";
        return;
    }
    nodes->setModeIndex(index);
}

void TrayMenuHandler::onExit()
{
    if (AppController *controller = GlobalState::instance().appController())
        controller->handleExit();
    else
        endProcess();
}

} // namespace talv
