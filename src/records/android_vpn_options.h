#pragma once

#include "records/access_control.h"
#include "records/record.h"

namespace talv {

// The VPN settings that the core library reports back to the Android service.
struct AndroidVpnOptions final
{
    bool enable = false;
    qint64 port = 0;
    std::optional<AccessControl> accessControl;
    bool allowBypass = false;
    bool systemProxy = false;
    QList<QString> bypassDomain;
    QString ipv4Address;
    QString ipv6Address;
    QList<QString> routeAddress;
    QString dnsServerAddress;

    static constexpr const char *recordName = "AndroidVpnOptions";
    static const auto &fields()
    {
        using O = AndroidVpnOptions;
        static const auto list = std::make_tuple(
            field(&O::enable, "enable").required(), field(&O::port, "port").required().truncate(),
            field(&O::accessControl, "accessControl"),
            field(&O::allowBypass, "allowBypass").required(),
            field(&O::systemProxy, "systemProxy").required(),
            field(&O::bypassDomain, "bypassDomain").required(),
            field(&O::ipv4Address, "ipv4Address").required(),
            field(&O::ipv6Address, "ipv6Address").required(),
            field(&O::routeAddress, "routeAddress").required(),
            field(&O::dnsServerAddress, "dnsServerAddress").required());
        return list;
    }
    friend bool operator==(const AndroidVpnOptions &, const AndroidVpnOptions &) = default;

    static AndroidVpnOptions fromJson(const QJsonObject &object)
    {
        return records::fromJson<AndroidVpnOptions>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
