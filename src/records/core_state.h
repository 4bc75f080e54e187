#pragma once

#include "records/access_control.h"
#include "records/record.h"

namespace talv {

class ClashConfig;
class Config;

// The Android service's VPN and routing state, handed to the core library at a quick start.
struct CoreState final
{
    bool enable = false;
    std::optional<AccessControl> accessControl;
    QString currentProfileName;
    bool allowBypass = false;
    bool systemProxy = false;
    QList<QString> bypassDomain;
    QList<QString> routeAddress;
    bool ipv6 = false;

    static constexpr const char *recordName = "CoreState";
    static const auto &fields()
    {
        using S = CoreState;
        static const auto list = std::make_tuple(
            field(&S::enable, "enable"), field(&S::accessControl, "accessControl"),
            field(&S::currentProfileName, "currentProfileName"),
            field(&S::allowBypass, "allowBypass"), field(&S::systemProxy, "systemProxy"),
            field(&S::bypassDomain, "bypassDomain"), field(&S::routeAddress, "routeAddress"),
            field(&S::ipv6, "ipv6"));
        return list;
    }
    friend bool operator==(const CoreState &, const CoreState &) = default;

    // The quick start's state: the VPN switches and bypass list of the client configuration,
    // the current profile's label (else its id, else the empty text), no access control, and the
    // core configuration's route list by its route mode.
    static CoreState fromConfig(const Config &config, const ClashConfig &clashConfig);
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
