#include "core_bridge/send_port.h"

#include "core_bridge/port_registry.h"

namespace talv {

bool SendPort::send(const QVariant &message) const
{
    return PortRegistry::post(id, message);
}

} // namespace talv
