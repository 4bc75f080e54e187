#pragma once

#include "records/record.h"

namespace talv {

// VPN switches of the Android form.
struct VpnProps final
{
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;

    static constexpr const char *recordName = "VpnProps";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&VpnProps::enable, "enable"), field(&VpnProps::systemProxy, "systemProxy"),
            field(&VpnProps::ipv6, "ipv6"), field(&VpnProps::allowBypass, "allowBypass"));
        return list;
    }
    friend bool operator==(const VpnProps &, const VpnProps &) = default;

    static VpnProps fromJson(const QJsonObject &object)
    {
        return records::fromJson<VpnProps>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
