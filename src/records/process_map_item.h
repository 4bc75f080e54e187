#pragma once

#include "records/record.h"

namespace talv {

// The service's answer to a process request: the owning process's name, or the empty text.
struct ProcessMapItem final
{
    QString id;
    QString value;

    static constexpr const char *recordName = "ProcessMapItem";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&ProcessMapItem::id, "id"),
                                                 field(&ProcessMapItem::value, "value"));
        return list;
    }
    friend bool operator==(const ProcessMapItem &, const ProcessMapItem &) = default;

    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
