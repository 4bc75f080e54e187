#include "control/controller_registry.h"

namespace talv {

ControllerRegistry &ControllerRegistry::instance()
{
    static ControllerRegistry *const registry = new ControllerRegistry; // lives until the end
    return *registry;
}

} // namespace talv
