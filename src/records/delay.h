/*
 * Keeps a latency result together with the node name and test address it belongs to, as a record
 * read and written through its field list.
 */
#pragma once

#include "records/record.h"

namespace talv {

// One latency measurement: -1 when the core did not answer in time, 0 while a test runs.
struct Delay final
{
    QString name;
    QString url;
    // Empty when the JSON has no value, which is distinct from both 0 and -1.
    std::optional<qint64> value;

    static constexpr const char *recordName = "Delay";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&Delay::name, "name").required(),
                                                 field(&Delay::url, "url").required(),
                                                 field(&Delay::value, "value").truncate());
        return list;
    }
    friend bool operator==(const Delay &, const Delay &) = default;

    static Delay fromJson(const QJsonObject &object) { return records::fromJson<Delay>(object); }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
