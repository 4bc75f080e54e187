#include "screens/desktop/desktop_logout.h"
#include "ui_kit/log_category.h"

#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "service_api/auth_service.h"
#include "service_api/login_controller.h"
#include "service_api/user_controller.h"
#include "ui_kit/screen_events.h"

#include <QDebug>

namespace talv {

void desktopLogout(ApiClient &client, std::function<void()> done)
{
    auto *auth = new AuthService(client);
    auth->logout([auth, &client, done](bool secretsRemoved) {
        auth->deleteLater();
        if (!secretsRemoved)
            qCWarning(uiLog).noquote() << "[Logout] the stored tokens could not all be removed";
        ControllerRegistry &registry = ControllerRegistry::instance();
        if (NodeController *nodes = registry.find<NodeController>()) {
            nodes->stopHeartbeat();
            nodes->clearNodes();
        }
        // A login controller made here starts its QR login by itself.
        if (LoginController *login = registry.find<LoginController>())
            login->startQrLogin();
        else
            registry.put<LoginController>(
                [&client] { return std::make_unique<LoginController>(client); });
        if (auto *user = registry.find<UserController>())
            user->setLoggedIn(false);
        if (AppController *controller = GlobalState::instance().appController())
            controller->updateTray(true);
        registry.remove<NodeController>();
        ScreenEvents::instance().requestLogin();
        if (done)
            done();
    });
}

} // namespace talv
