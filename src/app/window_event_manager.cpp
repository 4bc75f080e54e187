#include "app/window_event_manager.h"

#include "app/app_root.h"
#include "control/app_controller.h"
#include "shell/window_ext_manager.h"

namespace talv {

WindowEventManager::WindowEventManager(AppRoot &root) : QObject(&root), m_root(root) {}

WindowEventManager::~WindowEventManager() = default;

void WindowEventManager::listenTo(WindowExtManager &windowExt)
{
    connect(&windowExt, &WindowExtManager::taskbarCreated, this,
            &WindowEventManager::onTaskbarCreated);
    connect(&windowExt, &WindowExtManager::shouldTerminate, this,
            &WindowEventManager::onShouldTerminate);
}

void WindowEventManager::onTaskbarCreated()
{
    if (AppController *controller = m_root.appController())
        controller->updateTray(true);
}

void WindowEventManager::onShouldTerminate()
{
    if (AppController *controller = m_root.appController())
        controller->handleExit();
    else
        endProcess();
}

} // namespace talv
