/*
 * Turns C++ values into JsonValue trees, reads them back from Qt's decoded JSON, and gives each
 * supported type a display text and a hash. The compiler picks a JsonCodec specialization by type,
 * and the container codecs call the codec of their element type, so nested types work by
 * recursion. The caller's flags travel down that recursion unchanged until a number codec uses
 * them. Failed reads throw RecordError, and the list and map codecs add the index or key on its
 * way up. text() and hash() extend what the caller hands in, a string or a seed.
 */
#pragma once

#include "records/date_time.h"
#include "records/enum_traits.h"
#include "records/hash_util.h"
#include "records/json_value.h"
#include "records/ordered_map.h"
#include "records/record_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace talv {

// Options that travel from a field to the codec of its value.
enum FieldFlag : unsigned {
    // Each flag is its own bit, so a field can combine them: Truncate | Wrap is 8 + 64 = 72. The
    // codecs below look only at Truncate and Wrap; text() receives no flags, so masking and
    // leaving out fields is up to the code that calls the codecs.
    Required = 1u << 0,    // a missing or null key fails the read
    NotInJson = 1u << 1,   // neither written nor read
    Masked = 1u << 2,      // the text form shows a fixed mask in place of the value
    Truncate = 1u << 3,    // a number with a fraction is cut toward zero instead of failing
    NotInText = 1u << 4,   // left out of the text form
    MaskedIfSet = 1u << 5, // like Masked, but a value whose text form is empty shows as empty
    Wrap = 1u << 6,        // a whole number outside the type's range keeps its low bits (colours)
};

// The string is built on the first call and then shared, so the returned reference stays valid
// until static objects are destroyed.
inline const QString &textMask()
{
    static const QString mask = QStringLiteral("******");
    return mask;
}

namespace codec_detail {

inline QString kindOf(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a flag");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Undefined is what Qt returns for a key that is absent, hence "nothing" in the message rather
    // than "null".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Being noreturn, it lets a read() call it as a plain statement and go on as if the type had
// matched. A text where a flag belongs gives "expected a flag, got a text".
[[noreturn]] inline void wrongType(const char *expected, const QJsonValue &json)
{
    throw RecordError(
        RecordError::Kind::WrongType,
        QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), kindOf(json)));
}

// A JSON number as a whole number within [min, max]; with Truncate a fraction is cut off.
inline qint64 readWhole(const QJsonValue &json, unsigned flags, qint64 min, qint64 max)
{
    if (!json.isDouble())
        wrongType("a whole number", json);
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    // toInteger returns the default for a number that is not a whole 64-bit value, so the sentinel
    // marks the cases that need a closer look. The smallest qint64 equals the sentinel too; it
    // takes the same path and comes out unchanged, because -2^63 is exact as a double.
    qint64 value = json.toInteger(sentinel);
    if (value == sentinel) {
        const double real = json.toDouble();
        const double cut = std::trunc(real);
        // This check must come before the cast below, since converting a double outside the qint64
        // range is undefined. The upper bound is exclusive because the largest qint64, 2^63 - 1,
        // has no exact double and would round up to 2^63.
        if (!std::isfinite(real) || cut < -9223372036854775808.0 || cut >= 9223372036854775808.0)
            throw RecordError(RecordError::Kind::OutOfRange,
                              QStringLiteral("number out of range: %1").arg(real));
        // With Truncate, 2.7 becomes 2 and -2.7 becomes -2; without it both are reported as a
        // wrong type, not as out of range.
        if (cut != real && !(flags & Truncate))
            wrongType("a whole number", json);
        value = static_cast<qint64>(cut);
    }
    // The limits apply to the value after the cut, so with Truncate and a maximum of 255, 255.9 is
    // accepted as 255.
    if (value < min || value > max)
        throw RecordError(RecordError::Kind::OutOfRange,
                          QStringLiteral("number out of range: %1").arg(value));
    return value;
}

} // namespace codec_detail

// How one C++ type is written to JSON, read from it, shown as text and hashed.
template <class T, class Enable = void> struct JsonCodec;

template <> struct JsonCodec<bool>
{
    static JsonValue write(bool v) { return JsonValue(v); }
    static bool read(const QJsonValue &json, unsigned)
    {
        // Nothing is converted: the numbers 0 and 1 and the text "true" are all rejected.
        if (!json.isBool())
            codec_detail::wrongType("a flag", json);
        return json.toBool();
    }
    static void text(QString &out, bool v)
    {
        out += v ? QLatin1String("true") : QLatin1String("false");
    }
    static size_t hash(bool v, size_t seed) { return hashCombine(seed, v ? 1u : 2u); }
};

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static JsonValue write(T v) { return JsonValue(qint64(v)); }
    static T read(const QJsonValue &json, unsigned flags)
    {
        // Wrap widens the accepted range to all of qint64 and lets the cast keep the low bits:
        // 4278190080 read into a signed 32-bit type becomes -16777216, which has the same 32 bits.
        // A number beyond 64 bits still fails, and a fraction still needs Truncate.
        if (flags & Wrap)
            return static_cast<T>(codec_detail::readWhole(json, flags,
                                                          std::numeric_limits<qint64>::min(),
                                                          std::numeric_limits<qint64>::max()));
        // Without Wrap the type's own limits apply, so an 8-bit unsigned field takes 255 and fails
        // on 256.
        return static_cast<T>(codec_detail::readWhole(json, flags,
                                                      qint64(std::numeric_limits<T>::min()),
                                                      qint64(std::numeric_limits<T>::max())));
    }
    static void text(QString &out, T v) { out += QString::number(v); }
    // Widening to qint64 first makes the same number hash alike in each signed width, and alike to
    // a JsonValue that holds it.
    static size_t hash(T v, size_t seed) { return hashCombine(seed, ::qHash(qint64(v))); }
};

template <> struct JsonCodec<double>
{
    static JsonValue write(double v) { return JsonValue(v); }
    static double read(const QJsonValue &json, unsigned)
    {
        // Whole numbers pass as well, since Qt reports both 2 and 2.5 as Double.
        if (!json.isDouble())
            codec_detail::wrongType("a number", json);
        return json.toDouble();
    }
    // Going through JsonValue keeps the display the same as for a free-form value: 2.0 shows as
    // "2.0", and a value that is not finite shows as "null".
    static void text(QString &out, double v) { JsonValue(v).appendDisplayText(out); }
    static size_t hash(double v, size_t seed) { return JsonValue(v).hash(seed); }
};

template <> struct JsonCodec<QString>
{
    static JsonValue write(const QString &v) { return JsonValue(v); }
    static QString read(const QJsonValue &json, unsigned)
    {
        if (!json.isString())
            codec_detail::wrongType("a text", json);
        return json.toString();
    }
    static void text(QString &out, const QString &v) { out += v; }
    static size_t hash(const QString &v, size_t seed) { return hashCombine(seed, ::qHash(v)); }
};

template <> struct JsonCodec<JsonValue>
{
    static JsonValue write(const JsonValue &v) { return v; }
    // Accepts any JSON, and a missing value becomes null, so this read raises no type error of its
    // own.
    static JsonValue read(const QJsonValue &json, unsigned) { return JsonValue::fromQt(json); }
    static void text(QString &out, const JsonValue &v) { v.appendDisplayText(out); }
    static size_t hash(const JsonValue &v, size_t seed) { return v.hash(seed); }
};

template <> struct JsonCodec<DateTime>
{
    static JsonValue write(const DateTime &v) { return JsonValue(v.toIso8601()); }
    static DateTime read(const QJsonValue &json, unsigned)
    {
        if (!json.isString())
            codec_detail::wrongType("a date and time text", json);
        // A value that is no text has already failed as WrongType; a text that cannot be parsed
        // fails as Format, so a caller can tell the two apart.
        const std::optional<DateTime> value = DateTime::parseIso(json.toString());
        if (!value)
            throw RecordError(RecordError::Kind::Format,
                              QStringLiteral("Invalid date format ") + json.toString());
        return *value;
    }
    static void text(QString &out, const DateTime &v) { out += v.toDisplayText(); }
    static size_t hash(const DateTime &v, size_t seed) { return qHash(v, seed); }
};

template <TableEnum E> struct JsonCodec<E>
{
    static JsonValue write(E v) { return JsonValue(enumWire(v)); }
    static E read(const QJsonValue &json, unsigned) { return decodeEnum<E>(json); }
    static void text(QString &out, E v) { out += enumText(v); }
    // Hashes the position of the value, not its wire text, so no string has to be hashed.
    static size_t hash(E v, size_t seed) { return hashCombine(seed, size_t(enumPosition(v)) + 1); }
};

template <class T> struct JsonCodec<std::optional<T>>
{
    static JsonValue write(const std::optional<T> &v)
    {
        return v ? JsonCodec<T>::write(*v) : JsonValue();
    }
    static std::optional<T> read(const QJsonValue &json, unsigned flags)
    {
        // Null and a missing key both read as absent. Any other value must satisfy the inner
        // codec, so a wrong type still throws instead of turning into an absent value.
        if (json.isNull() || json.isUndefined())
            return std::nullopt;
        return JsonCodec<T>::read(json, flags);
    }
    static void text(QString &out, const std::optional<T> &v)
    {
        if (v)
            JsonCodec<T>::text(out, *v);
        else
            out += QLatin1String("null");
    }
    static size_t hash(const std::optional<T> &v, size_t seed)
    {
        // The marker 1 or 0 is mixed in first, so a present value does not hash like the bare
        // value, and in nested optionals an empty inner one differs from an empty outer one.
        return v ? JsonCodec<T>::hash(*v, hashCombine(seed, 1u)) : hashCombine(seed, 0u);
    }
};

template <class T> struct JsonCodec<QList<T>>
{
    static JsonValue write(const QList<T> &v)
    {
        JsonValue::Array array;
        array.reserve(size_t(v.size()));
        for (const T &element : v)
            array.push_back(JsonCodec<T>::write(element));
        return JsonValue(std::move(array));
    }
    static QList<T> read(const QJsonValue &json, unsigned flags)
    {
        if (!json.isArray())
            codec_detail::wrongType("a list", json);
        const QJsonArray array = json.toArray();
        QList<T> out;
        out.reserve(array.size());
        qsizetype index = 0;
        for (const QJsonValue &element : array) {
            try {
                out.append(JsonCodec<T>::read(element, flags));
            } catch (const RecordError &error) {
                // One bad element fails the whole list. The third element adds "[2]" to the error,
                // and since each enclosing list or map does the same, the error gathers the path
                // to the bad value.
                throw error.within(QStringLiteral("[%1]").arg(index));
            }
            ++index;
        }
        return out;
    }
    static void text(QString &out, const QList<T> &v)
    {
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i)
                out += QLatin1String(", ");
            JsonCodec<T>::text(out, v[i]);
        }
        out += QLatin1Char(']');
    }
    static size_t hash(const QList<T> &v, size_t seed)
    {
        // Each element's hash is the seed of the next, so order counts, in line with list
        // equality. The constant makes an empty list change the seed too.
        size_t h = hashCombine(seed, 0x4c495354u);
        for (const T &element : v)
            h = JsonCodec<T>::hash(element, h);
        return h;
    }
};

template <class V> struct JsonCodec<OrderedMap<QString, V>>
{
    using Map = OrderedMap<QString, V>;
    static JsonValue write(const Map &v)
    {
        JsonValue::Object object;
        object.reserve(size_t(v.size()));
        for (const auto &entry : v)
            object.emplace_back(entry.first, JsonCodec<V>::write(entry.second));
        return JsonValue(std::move(object));
    }
    static Map read(const QJsonValue &json, unsigned flags)
    {
        if (!json.isObject())
            codec_detail::wrongType("an object", json);
        const QJsonObject object = json.toObject();
        Map out;
        // QJsonObject iterates its keys in sorted order, so {"b":1,"a":2} is inserted as a, then
        // b, whatever order the JSON text had.
        for (auto it = object.begin(); it != object.end(); ++it) {
            try {
                out.insert(it.key(), JsonCodec<V>::read(it.value(), flags));
            } catch (const RecordError &error) {
                throw error.within(it.key());
            }
        }
        return out;
    }
    static void text(QString &out, const Map &v)
    {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &entry : v) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += entry.first;
            out += QLatin1String(": ");
            JsonCodec<V>::text(out, entry.second);
        }
        out += QLatin1Char('}');
    }
    static size_t hash(const Map &v, size_t seed)
    {
        size_t sum = 0;
        // The key's hash seeds the value's hash, which ties the two together: swapping the values
        // of two keys changes the terms. Adding the terms makes the result independent of entry
        // order, so maps that differ only in order hash alike.
        for (const auto &entry : v)
            sum += JsonCodec<V>::hash(entry.second, ::qHash(entry.first));
        return hashCombine(hashCombine(seed, 0x4d4150u), sum);
    }
};

template <class T> struct JsonCodec<OrderedSet<T>>
{
    static JsonValue write(const OrderedSet<T> &v)
    {
        JsonValue::Array array;
        for (const T &element : v)
            array.push_back(JsonCodec<T>::write(element));
        return JsonValue(std::move(array));
    }
    static OrderedSet<T> read(const QJsonValue &json, unsigned flags)
    {
        if (!json.isArray())
            codec_detail::wrongType("a list", json);
        OrderedSet<T> out;
        for (const QJsonValue &element : json.toArray())
            out.insert(JsonCodec<T>::read(element, flags));
        return out;
    }
    static void text(QString &out, const OrderedSet<T> &v)
    {
        out += QLatin1Char('{');
        bool first = true;
        for (const T &element : v) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            JsonCodec<T>::text(out, element);
        }
        out += QLatin1Char('}');
    }
    static size_t hash(const OrderedSet<T> &v, size_t seed)
    {
        size_t sum = 0;
        // Each element starts from seed 0 rather than from the previous hash, so its term does not
        // depend on its place and the sum ignores order. The caller's seed is mixed in afterwards.
        for (const T &element : v)
            sum += JsonCodec<T>::hash(element, 0);
        return hashCombine(hashCombine(seed, 0x534554u), sum);
    }
};

// A value held through a shared pointer, so that holders can tell "the same object" from "an
// equal one" (the pointer's == compares identity). Written, read, shown and hashed by content;
// a null pointer stands for JSON null.
template <class T> struct JsonCodec<std::shared_ptr<const T>>
{
    using Ptr = std::shared_ptr<const T>;
    static JsonValue write(const Ptr &v) { return v ? JsonCodec<T>::write(*v) : JsonValue(); }
    static Ptr read(const QJsonValue &json, unsigned flags)
    {
        // Each read makes a new object, so two reads of the same JSON give pointers that compare
        // unequal although their contents match.
        return std::make_shared<const T>(JsonCodec<T>::read(json, flags));
    }
    static void text(QString &out, const Ptr &v)
    {
        if (v)
            JsonCodec<T>::text(out, *v);
        else
            out += QLatin1String("null");
    }
    static size_t hash(const Ptr &v, size_t seed)
    {
        // A set pointer hashes exactly as its content does, without a marker, so distinct objects
        // with equal content share a hash.
        return v ? JsonCodec<T>::hash(*v, seed) : hashCombine(seed, 0u);
    }
};

} // namespace talv
