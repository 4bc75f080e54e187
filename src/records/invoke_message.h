#pragma once

#include "records/enums.h"
#include "records/record.h"

namespace talv {

// A request that the core library posts to the Android service: `data` holds an Fd for
// protect, a ProcessData for process.
struct InvokeMessage final
{
    InvokeMessageType type = InvokeMessageType::protect;
    JsonValue data;

    static constexpr const char *recordName = "InvokeMessage";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&InvokeMessage::type, "type").required(),
                                                 field(&InvokeMessage::data, "data"));
        return list;
    }
    friend bool operator==(const InvokeMessage &, const InvokeMessage &) = default;

    static InvokeMessage fromJson(const QJsonObject &object)
    {
        return records::fromJson<InvokeMessage>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
