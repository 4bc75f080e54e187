#include "service_api/overlay_requests.h"

#include "records/service_slot.h"

namespace talv {

OverlayRequests &OverlayRequests::instance()
{
    return ServiceSlot<OverlayRequests>::get("OverlayRequests");
}

} // namespace talv
