/*
 * Copies settings out of both configurations into a separate value, so later changes to either do
 * not reach it.
 */
#include "records/core_state.h"

#include "records/clash_config.h"
#include "records/config.h"

namespace talv {

CoreState CoreState::fromConfig(const Config &config, const ClashConfig &clashConfig)
{
    CoreState state;
    state.enable = config.vpnProps().enable;
    state.allowBypass = config.vpnProps().allowBypass;
    state.systemProxy = config.vpnProps().systemProxy;
    state.ipv6 = config.vpnProps().ipv6;
    state.bypassDomain = config.networkProps().bypassDomain;
    state.routeAddress = clashConfig.routeAddress();
    const std::optional<Profile> current = config.currentProfile();
    // An id that names no profile and a profile without a label both end at the id; an empty label
    // is still taken.
    if (current && current->label)
        state.currentProfileName = *current->label;
    else
        state.currentProfileName = config.currentProfileId().value_or(QString());
    return state;
}

} // namespace talv
