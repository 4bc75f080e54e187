#include "nodes/main_controllers.h"

#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "service_api/api_client.h"
#include "service_api/update_controller.h"
#include "service_api/user_controller.h"

namespace talv {

void registerMainControllers()
{
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.put<UpdateController>();
    registry.put<UserController>();
    registry.put<RegionTabController>();
    registry.put<NodeController>([] {
        return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
    });
}

} // namespace talv
