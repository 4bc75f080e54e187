#pragma once

#include "records/record.h"
#include "records/traffic_display.h"

namespace talv {

// An amount of traffic in bytes. Its text form is the display number followed by the unit
// ("1.50MB"); its hash is that of the byte count.
struct TrafficValue final
{
    qint64 value = 0;

    static constexpr const char *recordName = "TrafficValue";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&TrafficValue::value, "value"));
        return list;
    }
    friend bool operator==(const TrafficValue &, const TrafficValue &) = default;

    // Strictly above 2^40 bytes TB, above 2^30 GB, above 2^20 MB, above 1024 KB, else B; whole
    // numbers without decimals, any other with exactly two.
    [[nodiscard]] TrafficDisplay display() const;
    [[nodiscard]] QString toText() const;
    void appendText(QString &out) const;
    [[nodiscard]] size_t hashValue(size_t seed) const;
};

} // namespace talv
