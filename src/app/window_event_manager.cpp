#include "app/window_event_manager.h"

#include "app/app_window.h"
#include "app/window_helper.h"
#include "base/debouncer.h"
#include "control/app_controller.h"
#include "records/config.h"
#include "shell/render_manager.h"
#include "shell/window_ext_manager.h"

namespace talv {

WindowEventManager::WindowEventManager(Config &config, std::function<AppController *()> controller,
                                       std::function<void(bool)> applyAutoLaunch, QObject *parent)
    : QObject(parent), m_config(config), m_controller(std::move(controller)),
      m_applyAutoLaunch(std::move(applyAutoLaunch)), m_autoLaunch(m_config.appSetting().autoLaunch)
{
    // The first value is applied by the application's start; only later changes are followed.
    connect(&m_config, &Config::changed, this, &WindowEventManager::onConfigChanged);
}

WindowEventManager::~WindowEventManager() = default;

void WindowEventManager::listenTo(WindowExtManager &windowExt)
{
    connect(&windowExt, &WindowExtManager::taskbarCreated, this,
            &WindowEventManager::onTaskbarCreated);
    connect(&windowExt, &WindowExtManager::shouldTerminate, this,
            &WindowEventManager::onShouldTerminate);
}

void WindowEventManager::listenTo(AppWindow &window)
{
    connect(&window, &AppWindow::focusChanged, this, &WindowEventManager::onFocusChanged);
    connect(&window, &AppWindow::minimized, this, &WindowEventManager::onMinimized);
    connect(&window, &AppWindow::moveEnded, this, &WindowEventManager::onMoveEnded);
    connect(&window, &AppWindow::resizeEnded, this, &WindowEventManager::onResizeEnded);
}

void WindowEventManager::onTaskbarCreated()
{
    if (AppController *controller = m_controller())
        controller->updateTray(true);
}

void WindowEventManager::onShouldTerminate()
{
    if (AppController *controller = m_controller())
        controller->handleExit();
    else
        endProcess();
}

void WindowEventManager::onFocusChanged(bool focused)
{
    WindowHelper *helper = WindowHelper::current();
    if (!helper)
        return;
    if (focused)
        helper->renderManager().resume();
    else
        helper->renderManager().schedulePause();
}

void WindowEventManager::onMinimized()
{
    if (AppController *controller = m_controller())
        controller->savePreferences();
}

void WindowEventManager::onMoveEnded(QPoint position)
{
    WindowProps props = m_config.windowProps();
    props.top = position.y();
    props.left = position.x();
    m_config.setWindowProps(props);
}

void WindowEventManager::onResizeEnded(QSize size)
{
    WindowProps props = m_config.windowProps();
    props.width = size.width();
    props.height = size.height();
    m_config.setWindowProps(props);
}

void WindowEventManager::onConfigChanged()
{
    const bool wanted = m_config.appSetting().autoLaunch;
    if (wanted == m_autoLaunch)
        return;
    m_autoLaunch = wanted;
    Debouncer::instance().call(DebounceTag::autoLaunch, this, [this, wanted] {
        if (m_applyAutoLaunch)
            m_applyAutoLaunch(wanted);
    });
}

} // namespace talv
