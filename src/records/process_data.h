#pragma once

#include "records/metadata.h"
#include "records/record.h"

namespace talv {

// A connection whose owning process the platform must name.
struct ProcessData final
{
    QString id;
    Metadata metadata;

    static constexpr const char *recordName = "ProcessData";
    static const auto &fields()
    {
        static const auto list =
            std::make_tuple(field(&ProcessData::id, "id").required(),
                            field(&ProcessData::metadata, "metadata").required());
        return list;
    }
    friend bool operator==(const ProcessData &, const ProcessData &) = default;

    static ProcessData fromJson(const QJsonObject &object)
    {
        return records::fromJson<ProcessData>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
