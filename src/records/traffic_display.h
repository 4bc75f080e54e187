#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// An amount prepared for showing: the number text and the unit it is counted in.
struct TrafficDisplay final
{
    QString value;
    TrafficUnit unit = TrafficUnit::B;

    static constexpr const char *recordName = "TrafficDisplay";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&TrafficDisplay::value, "value"),
                                                 field(&TrafficDisplay::unit, "unit"));
        return list;
    }
    friend bool operator==(const TrafficDisplay &, const TrafficDisplay &) = default;

    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
