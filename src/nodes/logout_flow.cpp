#include "nodes/logout_flow.h"
#include "nodes/log_category.h"

#include "base/step_chain.h"
#include "control/app_controller.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "control/login_controllers.h"
#include "nodes/node_controller.h"
#include "service_api/api_client.h"
#include "service_api/auth_service.h"
#include "service_api/login_controller.h"
#include "service_api/user_controller.h"

#include <QDebug>
#include <QPointer>

namespace talv {

namespace {

// "login_action" "0", the client's token dropped and the account data forgotten, at once; then
// the stored tokens removed, after which `removed` runs.
void endAccount(ApiClient &client, std::function<void()> removed)
{
    auto *auth = new AuthService(client, &client); // goes with the client at the latest
    auth->logout([auth, removed](const Result<> &secretsRemoved) {
        auth->deleteLater();
        if (!secretsRemoved)
            qCWarning(nodesLog).noquote() << "[Logout] the stored tokens could not all be removed";
        if (removed)
            removed();
    });
}

} // namespace

QList<LogoutFlow::Step> LogoutFlow::desktopOrder()
{
    return {Step::account, Step::nodes,          Step::qrLogin, Step::user,
            Step::tray,    Step::nodeController, Step::screen};
}

QList<LogoutFlow::Step> LogoutFlow::tvOrder(bool bySelectKey)
{
    if (bySelectKey)
        return {Step::screen, Step::account, Step::nodes, Step::qrLogin};
    return {Step::account, Step::nodes, Step::qrLogin, Step::screen};
}

QList<LogoutFlow::Step> LogoutFlow::phoneOrder()
{
    return {Step::screen, Step::accountAtOnce, Step::nodes};
}

void LogoutFlow::run(ApiClient &client, const QList<Step> &order, std::function<void()> showLogin,
                     std::function<void()> done)
{
    QPointer<ApiClient> api(&client);
    StepChain chain;
    for (const Step step : order) {
        switch (step) {
        case Step::screen:
            chain.thenSync(QStringLiteral("screen"), [showLogin] {
                if (showLogin)
                    showLogin();
            });
            break;
        case Step::account:
            chain.then(QStringLiteral("account"), [api](const StepChain::Next &next) {
                if (!api) {
                    next(succeeded());
                    return;
                }
                endAccount(*api, [next] { next(succeeded()); });
            });
            break;
        case Step::accountAtOnce:
            chain.thenSync(QStringLiteral("account"), [api] {
                if (api)
                    endAccount(*api, {});
            });
            break;
        case Step::nodes:
            chain.thenSync(QStringLiteral("nodes"), [] {
                if (NodeController *nodes = ControllerRegistry::instance().find<NodeController>()) {
                    nodes->stopHeartbeat();
                    nodes->clearNodes();
                }
            });
            break;
        case Step::qrLogin:
            chain.thenSync(QStringLiteral("QR login"), [api] {
                ControllerRegistry &registry = ControllerRegistry::instance();
                if (LoginController *login = registry.find<LoginController>())
                    login->startQrLogin();
                else if (api)
                    registeredLoginController(*api); // starts its QR login by itself
            });
            break;
        case Step::user:
            chain.thenSync(QStringLiteral("user"), [] {
                if (auto *user = ControllerRegistry::instance().find<UserController>())
                    user->setLoggedIn(false);
            });
            break;
        case Step::tray:
            chain.thenSync(QStringLiteral("tray"), [] {
                if (AppController *controller = GlobalState::instance().appController())
                    controller->updateTray(true);
            });
            break;
        case Step::nodeController:
            chain.thenSync(QStringLiteral("node controller"),
                           [] { ControllerRegistry::instance().remove<NodeController>(); });
            break;
        }
    }
    chain.run(&client, [done](const Result<void, StepFailure> &outcome) {
        if (!outcome.ok())
            qCWarning(nodesLog).noquote() << "[Logout] step" << outcome.error().step
                                          << "failed:" << outcome.error().error.message;
        if (done)
            done();
    });
}

} // namespace talv
