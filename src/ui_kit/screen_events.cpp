#include "ui_kit/screen_events.h"

#include "records/service_slot.h"

namespace talv {

ScreenEvents &ScreenEvents::instance()
{
    return ServiceSlot<ScreenEvents>::get("ScreenEvents");
}

} // namespace talv
