#pragma once

#include "records/record.h"

namespace talv {

// A socket that the platform must exempt from the VPN.
struct Fd final
{
    QString id;
    qint64 value = 0; // the socket's descriptor

    static constexpr const char *recordName = "Fd";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&Fd::id, "id").required(),
                                                 field(&Fd::value, "value").required().truncate());
        return list;
    }
    friend bool operator==(const Fd &, const Fd &) = default;

    static Fd fromJson(const QJsonObject &object) { return records::fromJson<Fd>(object); }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
