#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// The core's virtual network interface. Missing keys read as the defaults below.
struct Tun final
{
    bool enable = false;
    QString device = QStringLiteral("TalveroApp");
    TunStack stack = TunStack::gvisor;
    QList<QString> dnsHijack{QStringLiteral("any:53")};

    static constexpr const char *recordName = "Tun";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&Tun::enable, "enable"), field(&Tun::device, "device"),
                            field(&Tun::stack, "stack").orDefault(TunStack::gvisor),
                            field(&Tun::dnsHijack, "dnsHijack").withKey("dns-hijack"));
        return list;
    }
    friend bool operator==(const Tun &, const Tun &) = default;

    static Tun fromJson(const QJsonObject &object) { return records::fromJson<Tun>(object); }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }

    [[nodiscard]] Tun withEnable(bool on) const
    {
        Tun copy = *this;
        copy.enable = on;
        return copy;
    }
};

} // namespace talv
