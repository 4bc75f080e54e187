#pragma once

#include "records/clash_config.h"
#include "records/config_extended_params.h"
#include "records/record.h"

namespace talv {

class Config;

// The data of a configuration update. `config` is the live holder itself, not a copy: its JSON
// is formed from the values it holds when the request is written, and two parameter sets are
// equal only when they point at the same holder.
struct UpdateConfigParams final
{
    QString profileId;
    ClashConfigRef config;
    ConfigExtendedParams params;

    static constexpr const char *recordName = "UpdateConfigParams";
    static const auto &fields()
    {
        using P = UpdateConfigParams;
        static const auto list =
            std::make_tuple(field(&P::profileId, "profileId").withKey("profile-id"),
                            field(&P::config, "config"), field(&P::params, "params"));
        return list;
    }
    friend bool operator==(const UpdateConfigParams &, const UpdateConfigParams &) = default;

    // The update for `clashConfig` (held, not copied) with the current profile's id (empty when
    // none) and its node choices, the DNS override and the test settings of `config`;
    // isCompatible is always true.
    static UpdateConfigParams fromConfig(const Config &config, const ClashConfig &clashConfig,
                                         bool isPatch);
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
