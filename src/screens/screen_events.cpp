#include "screens/screen_events.h"

namespace talv {

ScreenEvents &ScreenEvents::instance()
{
    static ScreenEvents events;
    return events;
}

} // namespace talv
