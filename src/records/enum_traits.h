#pragma once

#include "records/json_value.h"
#include "records/record_error.h"

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace talv {

template <class E> struct EnumEntry
{
    E value;
    std::string_view name; // the value's name, used in the text form
    std::string_view wire; // its JSON / protocol text
};

// Specialised once per enum with `typeName` and `entries` (declaration order).
template <class E> struct EnumTraits;

template <class E>
concept TableEnum = std::is_enum_v<E> && requires
{
    EnumTraits<E>::typeName;
    EnumTraits<E>::entries;
};

template <TableEnum E> constexpr const EnumEntry<E> &enumEntry(E value)
{
    for (const auto &entry : EnumTraits<E>::entries) {
        if (entry.value == value)
            return entry;
    }
    return EnumTraits<E>::entries[0];
}

template <TableEnum E> constexpr int enumPosition(E value)
{
    int position = 0;
    for (const auto &entry : EnumTraits<E>::entries) {
        if (entry.value == value)
            return position;
        ++position;
    }
    return -1;
}

template <TableEnum E> QString enumName(E value)
{
    const std::string_view name = enumEntry(value).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

template <TableEnum E> QString enumWire(E value)
{
    const std::string_view wire = enumEntry(value).wire;
    return QString::fromLatin1(wire.data(), qsizetype(wire.size()));
}

// "GroupType.Selector": the enum's name, a full stop and the value's name.
template <TableEnum E> QString enumText(E value)
{
    const std::string_view type = EnumTraits<E>::typeName;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + QLatin1Char('.') +
           enumName(value);
}

template <TableEnum E> std::optional<E> enumFromWire(QStringView text)
{
    for (const auto &entry : EnumTraits<E>::entries) {
        if (text == QLatin1String(entry.wire.data(), qsizetype(entry.wire.size())))
            return entry.value;
    }
    return std::nullopt;
}

template <TableEnum E> std::optional<E> enumFromName(QStringView text)
{
    for (const auto &entry : EnumTraits<E>::entries) {
        if (text == QLatin1String(entry.name.data(), qsizetype(entry.name.size())))
            return entry.value;
    }
    return std::nullopt;
}

// The wire texts of all values in declaration order, joined by ", ".
template <TableEnum E> QString enumSupportedValues()
{
    QString out;
    for (const auto &entry : EnumTraits<E>::entries) {
        if (!out.isEmpty())
            out += QLatin1String(", ");
        out += QLatin1String(entry.wire.data(), qsizetype(entry.wire.size()));
    }
    return out;
}

// Required form: null or missing fails with "A value must be provided...", a text that names no
// value (or a value that is no text) with "`x` is not one of the supported values: ...".
template <TableEnum E> E decodeEnum(const QJsonValue &json)
{
    if (json.isNull() || json.isUndefined()) {
        throw RecordError(RecordError::Kind::InvalidArgument,
                          QStringLiteral("A value must be provided. Supported values: ") +
                              enumSupportedValues<E>());
    }
    if (json.isString()) {
        if (const std::optional<E> value = enumFromWire<E>(json.toString()))
            return *value;
    }
    throw RecordError(RecordError::Kind::InvalidArgument,
                      QLatin1Char('`') + JsonValue::fromQt(json).toDisplayText() +
                          QStringLiteral("` is not one of the supported values: ") +
                          enumSupportedValues<E>());
}

// Optional form: null or missing gives an absent value.
template <TableEnum E> std::optional<E> decodeOptionalEnum(const QJsonValue &json)
{
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    return decodeEnum<E>(json);
}

} // namespace talv
