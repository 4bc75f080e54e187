#pragma once

#include "records/connection.h"
#include "records/delay.h"
#include "records/enums.h"
#include "records/log.h"
#include "records/record.h"

#include <variant>

namespace talv {

// A message pushed by the core, carried as the data text of a `message` reply.
struct AppMessage final
{
    AppMessageType type = AppMessageType::log;
    JsonValue data;

    static constexpr const char *recordName = "AppMessage";
    static const auto &fields()
    {
        static const auto list = std::make_tuple(field(&AppMessage::type, "type").required(),
                                                 field(&AppMessage::data, "data"));
        return list;
    }
    friend bool operator==(const AppMessage &, const AppMessage &) = default;

    static AppMessage fromJson(const QJsonObject &object)
    {
        return records::fromJson<AppMessage>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }

    // The payload read by type: Log, Delay, the Connection of a request, or the text of
    // `loaded`. Throws RecordError when the data does not fit the type.
    using Payload = std::variant<Log, Delay, Connection, QString>;
    [[nodiscard]] Payload readPayload() const;

    // Decodes a pushed message text; nullopt for an empty text. Throws RecordError when the text
    // is no JSON object or names no message type.
    static std::optional<AppMessage> parse(const QString &text);
};

} // namespace talv
