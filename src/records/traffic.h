#pragma once

#include "records/record.h"
#include "records/traffic_value.h"

namespace talv {

// One traffic sample: when it was made (ms since the epoch) and the bytes sent and received.
// Two samples with equal counts made at different milliseconds are different values. Text form
// "1.50MB↑ 512B↓;"; the hash is the exclusive or of the fields' hashes.
struct Traffic final
{
    qint64 id = 0;
    TrafficValue up;
    TrafficValue down;

    static constexpr const char *recordName = "Traffic";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(
            field(&Traffic::id, "id"), field(&Traffic::up, "up"), field(&Traffic::down, "down"));
        return list;
    }
    friend bool operator==(const Traffic &, const Traffic &) = default;

    // A sample made now; an absent count is 0.
    static Traffic create(std::optional<qint64> up = std::nullopt,
                          std::optional<qint64> down = std::nullopt);
    // Reads "up" and "down" (whole numbers, missing gives 0) into a sample made now. Throws
    // RecordError for a fraction, a number out of range or a value of another kind.
    static Traffic fromJson(const QJsonObject &object);

    [[nodiscard]] QString toText() const;
    void appendText(QString &out) const;
    [[nodiscard]] size_t hashValue(size_t seed) const;
};

} // namespace talv
