/*
 * Fetches the process-wide registry from its service slot by name.
 */
#include "control/controller_registry.h"

#include "records/service_slot.h"

namespace talv {

ControllerRegistry &ControllerRegistry::instance()
{
    return ServiceSlot<ControllerRegistry>::get("ControllerRegistry");
}

} // namespace talv
