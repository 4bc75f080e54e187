#include "service_api/overlay_requests.h"

namespace talv {

OverlayRequests &OverlayRequests::instance()
{
    static OverlayRequests *requests = new OverlayRequests; // lives for the whole run
    return *requests;
}

} // namespace talv
