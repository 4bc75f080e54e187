#include "records/app_message.h"

namespace talv {

namespace {

QJsonObject requireObject(const JsonValue &data)
{
    if (!data.isObject())
        throw RecordError(RecordError::Kind::WrongType, QStringLiteral("expected an object"));
    return data.toQt().toObject();
}

} // namespace

AppMessage::Payload AppMessage::readPayload() const
{
    switch (type) {
    case AppMessageType::log:
        return Log::fromJson(requireObject(data));
    case AppMessageType::delay:
        return Delay::fromJson(requireObject(data));
    case AppMessageType::request:
        return Connection::fromJson(requireObject(data));
    case AppMessageType::loaded:
        if (!data.isString())
            throw RecordError(RecordError::Kind::WrongType, QStringLiteral("expected a text"));
        return data.toString();
    }
    throw RecordError(RecordError::Kind::InvalidArgument, QStringLiteral("unknown message type"));
}

std::optional<AppMessage> AppMessage::parse(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return records::fromJsonText<AppMessage>(text.toUtf8());
}

} // namespace talv
