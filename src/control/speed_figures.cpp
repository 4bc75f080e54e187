#include "control/speed_figures.h"

#include "records/enum_traits.h"
#include "records/live_state.h"
#include "records/traffic.h"

namespace talv {

SpeedFigures SpeedFigures::of(const LiveState &live)
{
    const QList<Traffic> &traffics = live.traffics();
    if (traffics.isEmpty())
        return {};
    // A sample holds what passed in one second of the update passes.
    const TrafficDisplay up = traffics.last().up.display();
    const TrafficDisplay down = traffics.last().down.display();
    const QString perSecond = QStringLiteral("/s");
    return {.uploadSpeed = up.value,
            .uploadUnit = enumName(up.unit) + perSecond,
            .downloadSpeed = down.value,
            .downloadUnit = enumName(down.unit) + perSecond};
}

} // namespace talv
