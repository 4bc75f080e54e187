#include "app/app_root_state.h"
#include "app/log_category.h"

#include "app/app_root.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/login_controllers.h"
#include "control/profile_manager.h"
#include "control/profile_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/geo_files.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "service_api/api_client.h"
#include "service_api/login_controller.h"
#include "shell/link_manager.h"

#include <QDebug>
#include <QTimer>

namespace talv {

AppRootState::AppRootState(AppRoot &root) : QObject(&root), m_root(root) {}

AppRootState::~AppRootState() = default;

void AppRootState::initControllers()
{
    ControllerRegistry::instance().put<RegionTabController>();
    registeredLoginController(ApiClient::instance());
    GlobalState &global = GlobalState::instance();
    global.setAppController(new AppController(m_root.holders(), global, &m_root));
}

void AppRootState::onFirstFrame()
{
    if (m_firstFrameRan)
        return;
    m_firstFrameRan = true;
    GlobalState &global = GlobalState::instance();
    // The core's channel comes into use from here on: its geo-data step, and the profile
    // machinery (validated by the core) for the configuration send and the profile operations.
    CoreInterface::instance().setGeoFilesStep([] { initGeoFiles(); });
    if (!ProfileServices::instance()) {
        auto *profiles =
            new ProfileServices(*m_root.holders().config, *m_root.holders().liveState, &m_root);
        global.setProfileSteps(profiles);
        profiles->manager().setApplyProfile([](const ProfileManager::Done &done) {
            AppController *controller = GlobalState::instance().appController();
            if (!controller) {
                done(QStringLiteral("no application controller"));
                return;
            }
            controller->applyProfile([done](const Result<> &status) {
                done(status.ok() ? std::nullopt : std::optional<QString>(status.error().message));
            });
        });
        // The node catalogue listens on the controller in use.
        connect(&profiles->manager(), &ProfileManager::profileRefreshed, this, [](int index) {
            AppController *controller = GlobalState::instance().appController();
            if (controller)
                controller->tellProfileRefreshed(index);
        });
    }
    AppController *previous = global.appController();
    auto *controller = new AppController(m_root.holders(), global, &m_root);
    global.setAppController(controller);
    if (previous && previous != controller)
        previous->deleteLater();
    emit firstFrameDone();
    QPointer<AppRootState> self(this);
    controller->init([self](const Result<> &status) {
        if (!status.ok()) {
            qCCritical(appLog).noquote()
                << "[App] start-up of the application controller failed:" << status.error().message;
        }
        // The app-link listening, then the node controller is told to subscribe to node updates,
        // or registered when none is. Neither after a failed start-up.
        if (status.ok() && self && self->m_links) {
            self->m_links->initAppLinksListen([](const QString &address) {
                if (AppController *current = GlobalState::instance().appController())
                    current->onProfileLink(address);
            });
        }
        if (status.ok()) {
            ControllerRegistry &registry = ControllerRegistry::instance();
            if (NodeController *nodes = registry.find<NodeController>()) {
                nodes->subscribeNodeUpdates();
            } else {
                registry.put<NodeController>();
                qCDebug(appLog).noquote() << QStringLiteral("控制器未注册，已自动创建并注册");
            }
        }
        if (self)
            emit self->controllerStarted(status.ok());
    });
}

void AppRootState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_links)
        m_links->cancel();
    // The exit closes the core channel itself; the save step writes nothing.
    if (AppController *controller = GlobalState::instance().appController())
        controller->handleExit();
    else
        endProcess();
}

} // namespace talv
