#include "control/login_controllers.h"

#include "control/controller_registry.h"
#include "service_api/login_controller.h"

#include <memory>

namespace talv {

LoginController &registeredLoginController(ApiClient &client)
{
    return ControllerRegistry::instance().put<LoginController>(
        [&client] { return std::make_unique<LoginController>(client); });
}

} // namespace talv
