/*
 * Implements an immutable JSON value: conversion from and to Qt's JSON types, parsing, JSON and
 * display text, equality and hashing. The value sits in a variant whose index is its type, and the
 * tree-walking functions switch on that type and recurse into arrays and objects. Accessors return
 * a neutral value on a type mismatch instead of failing, so callers that care check the type
 * first. Numbers have two forms, integer and double, and exactInteger is the bridge that keeps
 * conversion, equality and hash in agreement about whole doubles.
 */
#include "records/json_value.h"

#include "records/hash_util.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <limits>

namespace talv {

namespace {

// Lets toArray() return a reference even when the value is no array; the static outlives any
// caller's use during normal running.
const JsonValue::Array &emptyArray()
{
    static const JsonValue::Array empty;
    return empty;
}

const JsonValue::Object &emptyObject()
{
    static const JsonValue::Object empty;
    return empty;
}

// A double that holds a whole number representable as qint64.
std::optional<qint64> exactInteger(double d)
{
    // 3.0 gives 3 and -0.0 gives 0, while 3.5, NaN and the infinities give nothing.
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    // 2^63 is exactly representable; every double below it in magnitude fits.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

void appendNumber(QByteArray &out, double d)
{
    // JSON has no notation for NaN or infinity, so they are written as null to keep the text
    // parseable.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    // The shortest form of 2.0 is "2", which would look like an integer, so it becomes "2.0".
    // Texts such as "0.5" or "1e+20" already show that they are doubles and stay as they are.
    if (!text.contains('.') && !text.contains('e') && !text.contains('n'))
        text += ".0";
    out += text;
}

// Appends `text` as a JSON string. Runs of characters that need no escape go in one piece.
void appendEscaped(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    const char *data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // The cast to unsigned matters: bytes of multi-byte UTF-8 characters are 0x80 or above,
        // and as signed chars they would be negative and be taken for control characters.
        const auto u = static_cast<unsigned char>(data[i]);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        // Flushes the plain run before the escape and restarts after the escaped byte. For a"b
        // this appends a, then the escaped quote, and leaves b for the flush after the loop.
        out.append(data + runStart, i - runStart);
        runStart = i + 1;
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    // Writes the rest after the last escape; the length is zero when the text is empty or ends in
    // an escaped character.
    out.append(data + runStart, size - runStart);
    out += '"';
}

} // namespace

// The vector moves into a shared const object, so copying a JsonValue copies a pointer, and no
// copy can alter what the others see.
JsonValue::JsonValue(Array values) : m_value(std::make_shared<const Array>(std::move(values))) {}

JsonValue::JsonValue(Object members) : m_value(std::make_shared<const Object>(std::move(members)))
{
}

JsonValue JsonValue::array(std::initializer_list<JsonValue> values)
{
    return JsonValue(Array(values));
}

// Members are stored as given, with no check for repeated keys; value() returns the first match.
JsonValue JsonValue::object(std::initializer_list<Member> members)
{
    return JsonValue(Object(members));
}

JsonValue JsonValue::fromQt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return JsonValue(value.toBool());
    case QJsonValue::Double: {
        // Qt keeps whole numbers that fit 64 bits exactly; toInteger hands them back unrounded.
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 asInteger = value.toInteger(sentinel);
        if (asInteger != sentinel)
            return JsonValue(asInteger);
        // Reached by fractions, by numbers beyond 64 bits and by -2^63, which equals the sentinel
        // and is recovered here as an integer. As whole numbers end up as Integer, the JSON text
        // 1.0 is held as 1.
        if (const std::optional<qint64> whole = exactInteger(value.toDouble()))
            return JsonValue(*whole);
        return JsonValue(value.toDouble());
    }
    case QJsonValue::String:
        return JsonValue(value.toString());
    case QJsonValue::Array: {
        const QJsonArray source = value.toArray();
        Array values;
        values.reserve(size_t(source.size()));
        for (const QJsonValue &element : source)
            values.push_back(fromQt(element));
        return JsonValue(std::move(values));
    }
    case QJsonValue::Object: {
        const QJsonObject source = value.toObject();
        Object members;
        members.reserve(size_t(source.size()));
        for (auto it = source.begin(); it != source.end(); ++it)
            members.emplace_back(it.key(), fromQt(it.value()));
        return JsonValue(std::move(members));
    }
    // A missing value and an explicit null both become Null, so the difference is lost from here
    // on.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<JsonValue> JsonValue::parse(const QByteArray &utf8)
{
    // QJsonDocument only takes an array or an object at the top; wrap scalars in an array.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped += '[';
    wrapped += utf8;
    wrapped += ']';
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    // The wrapping would let a bare comma list through: "1,2" parses as [1,2] and is rejected for
    // its size of 2. Empty input becomes [] and is rejected for its size of 0.
    if (array.size() != 1)
        return std::nullopt;
    return fromQt(array.at(0));
}

JsonValue::Type JsonValue::type() const
{
    // Relies on the variant's alternatives standing in the same order as the Type enumerators:
    // qint64 has index 2, as has Type::Integer. A new kind must be added at the same place in
    // both.
    return static_cast<Type>(m_value.index());
}

bool JsonValue::toBool() const
{
    const bool *value = std::get_if<bool>(&m_value);
    return value && *value;
}

qint64 JsonValue::toInteger() const
{
    if (const qint64 *value = std::get_if<qint64>(&m_value))
        return *value;
    // A double converts only when it is whole and fits: 2.0 gives 2, but 2.5 gives 0 rather than a
    // rounded value. Zero is also the answer for non-numbers.
    if (const double *value = std::get_if<double>(&m_value))
        return exactInteger(*value).value_or(0);
    return 0;
}

double JsonValue::toDouble() const
{
    // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992.
    if (const qint64 *value = std::get_if<qint64>(&m_value))
        return double(*value);
    if (const double *value = std::get_if<double>(&m_value))
        return *value;
    return 0.0;
}

QString JsonValue::toString() const
{
    // Numbers and flags are not turned into text; they give an empty string, and toDisplayText()
    // is the call that renders any type.
    const QString *value = std::get_if<QString>(&m_value);
    return value ? *value : QString();
}

const JsonValue::Array &JsonValue::toArray() const
{
    const auto *value = std::get_if<std::shared_ptr<const Array>>(&m_value);
    // The first star reaches the shared pointer, the second the vector. The reference lives only
    // as long as some JsonValue still shares that array, so do not keep it past a temporary.
    return value ? **value : emptyArray();
}

const JsonValue::Object &JsonValue::toObject() const
{
    const auto *value = std::get_if<std::shared_ptr<const Object>>(&m_value);
    return value ? **value : emptyObject();
}

JsonValue JsonValue::value(const QString &key) const
{
    // A linear search in stored order. When this is no object, toObject() yields the shared empty
    // one and the loop finds nothing; a null result therefore does not tell a missing key from a
    // stored null.
    for (const Member &member : toObject()) {
        if (member.first == key)
            return member.second;
    }
    return {};
}

QJsonValue JsonValue::toQt() const
{
    switch (type()) {
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Bool:
        return QJsonValue(toBool());
    case Type::Integer:
        return QJsonValue(toInteger());
    case Type::Double:
        return QJsonValue(toDouble());
    case Type::String:
        return QJsonValue(toString());
    case Type::Array: {
        QJsonArray array;
        for (const JsonValue &element : toArray())
            array.append(element.toQt());
        return array;
    }
    case Type::Object: {
        QJsonObject object;
        // QJsonObject sorts its keys, so the stored order is lost here; appendJsonText() is the
        // way to output that keeps it.
        for (const Member &member : toObject())
            object.insert(member.first, member.second.toQt());
        return object;
    }
    }
    return {};
}

QByteArray JsonValue::toJsonText() const
{
    QByteArray out;
    appendJsonText(out);
    return out;
}

// Appends without clearing, so the whole tree is written into one buffer that the recursion passes
// down.
void JsonValue::appendJsonText(QByteArray &out) const
{
    switch (type()) {
    case Type::Null:
        out += "null";
        return;
    case Type::Bool:
        out += toBool() ? "true" : "false";
        return;
    case Type::Integer:
        out += QByteArray::number(toInteger());
        return;
    case Type::Double:
        appendNumber(out, toDouble());
        return;
    case Type::String:
        appendEscaped(out, toString());
        return;
    case Type::Array: {
        out += '[';
        bool first = true;
        for (const JsonValue &element : toArray()) {
            if (!first)
                out += ',';
            first = false;
            element.appendJsonText(out);
        }
        out += ']';
        return;
    }
    case Type::Object: {
        out += '{';
        bool first = true;
        for (const Member &member : toObject()) {
            if (!first)
                out += ',';
            first = false;
            appendEscaped(out, member.first);
            out += ':';
            member.second.appendJsonText(out);
        }
        out += '}';
        return;
    }
    }
}

QString JsonValue::toDisplayText() const
{
    QString out;
    appendDisplayText(out);
    return out;
}

// Strings stay bare inside containers too, so the arrays ["a, b"] and ["a","b"] both show as [a,
// b]. The text is for reading and cannot be parsed back.
void JsonValue::appendDisplayText(QString &out) const
{
    switch (type()) {
    case Type::String:
        out += toString();
        return;
    case Type::Array: {
        out += u'[';
        bool first = true;
        for (const JsonValue &element : toArray()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            element.appendDisplayText(out);
        }
        out += u']';
        return;
    }
    case Type::Object: {
        out += u'{';
        bool first = true;
        for (const Member &member : toObject()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += member.first;
            out += QLatin1String(": ");
            member.second.appendDisplayText(out);
        }
        out += u'}';
        return;
    }
    // Null, flags and numbers look the same in both forms, so they reuse the JSON text.
    default: {
        QByteArray text;
        appendJsonText(text);
        out += QString::fromUtf8(text);
        return;
    }
    }
}

bool operator==(const JsonValue &a, const JsonValue &b)
{
    const JsonValue::Type ta = a.type();
    const JsonValue::Type tb = b.type();
    // Numbers come before the type comparison, because an Integer and a Double may be equal
    // although their types differ.
    if (a.isNumber() && b.isNumber()) {
        if (ta == JsonValue::Type::Integer && tb == JsonValue::Type::Integer)
            return a.toInteger() == b.toInteger();
        if (ta == JsonValue::Type::Double && tb == JsonValue::Type::Double)
            return a.toDouble() == b.toDouble();
        const qint64 integer = ta == JsonValue::Type::Integer ? a.toInteger() : b.toInteger();
        const double real = ta == JsonValue::Type::Double ? a.toDouble() : b.toDouble();
        // Compares as integers, since turning the integer into a double could round it:
        // 9007199254740993 would then wrongly equal 9007199254740992.0. A fraction gives no
        // integer and so differs from each one.
        const std::optional<qint64> whole = exactInteger(real);
        return whole && *whole == integer;
    }
    if (ta != tb)
        return false;
    switch (ta) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.toBool() == b.toBool();
    case JsonValue::Type::String:
        return a.toString() == b.toString();
    case JsonValue::Type::Array: {
        const JsonValue::Array &x = a.toArray();
        const JsonValue::Array &y = b.toArray();
        // Copies share their storage, so the same address settles the comparison without walking
        // the elements.
        if (&x == &y)
            return true;
        return x == y;
    }
    case JsonValue::Type::Object: {
        const JsonValue::Object &x = a.toObject();
        const JsonValue::Object &y = b.toObject();
        if (&x == &y)
            return true;
        // The loop below only looks for the members of x in y, so without this check {a:1} would
        // equal {a:1, b:2}. The search is nested, and its cost grows with the product of the two
        // sizes.
        if (x.size() != y.size())
            return false;
        for (const JsonValue::Member &member : x) {
            bool found = false;
            for (const JsonValue::Member &other : y) {
                if (other.first == member.first) {
                    if (!(other.second == member.second))
                        return false;
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Values that compare equal must hash alike, so a change to operator== needs a matching change
// here.
size_t JsonValue::hash(size_t seed) const
{
    switch (type()) {
    case Type::Null:
        return hashCombine(seed, 0x6e756c6cu);
    case Type::Bool:
        return hashCombine(seed, toBool() ? 1u : 2u);
    case Type::Integer:
        return hashCombine(seed, ::qHash(toInteger()));
    case Type::Double: {
        // A whole double takes the integer's path, so 1.0 hashes like 1, as equality demands.
        if (const std::optional<qint64> whole = exactInteger(toDouble()))
            return hashCombine(seed, ::qHash(*whole));
        return hashCombine(seed, ::qHash(toDouble()));
    }
    case Type::String:
        return hashCombine(seed, ::qHash(toString()));
    case Type::Array: {
        // Chaining each hash into the next makes the order count, as it does in array equality.
        size_t h = hashCombine(seed, 0x5b5du);
        for (const JsonValue &element : toArray())
            h = element.hash(h);
        return h;
    }
    case Type::Object: {
        // Order-independent: members are summed.
        size_t sum = 0;
        // Seeding the member's hash with its key's hash binds value to key before the terms are
        // added, so exchanging two values changes the terms while reordering members does not.
        for (const Member &member : toObject())
            sum += member.second.hash(::qHash(member.first));
        return hashCombine(seed, hashCombine(0x7b7du, sum));
    }
    }
    return seed;
}

// The free function that QHash and QSet find by argument type, which allows a JsonValue as a key.
size_t qHash(const JsonValue &value, size_t seed)
{
    return value.hash(seed);
}

} // namespace talv
