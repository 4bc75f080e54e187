#include "app/app_root_state.h"

#include "app/app_root.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"

#include <QDebug>
#include <QTimer>

namespace talv {

AppRootState::AppRootState(AppRoot &root) : QObject(&root), m_root(root) {}

AppRootState::~AppRootState() = default;

void AppRootState::initControllers()
{
    // The region tabs register their controller here once they exist.
    ControllerRegistry::instance().put<LoginController>(
        [] { return std::make_unique<LoginController>(ApiClient::instance()); });
    m_root.setAppController(new AppController(m_root.holders(), &m_root));
}

void AppRootState::onFirstFrame()
{
    if (m_firstFrameRan)
        return;
    m_firstFrameRan = true;
    AppController *controller = new AppController(m_root.holders(), &m_root);
    m_root.setAppController(controller);
    emit firstFrameDone();
}

void AppRootState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
}

} // namespace talv
