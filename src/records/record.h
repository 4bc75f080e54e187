#pragma once

// The record mechanism: a record lists its fields once, and JSON writing and reading, the text
// form and the hash all come from that list.
//
//   struct Delay final {
//       QString name;
//       QString url;
//       std::optional<qint64> value;
//       static constexpr const char *recordName = "Delay";
//       static const auto &fields()
//       {
//           static const auto list = std::make_tuple(
//               field(&Delay::name, "name").required(),
//               field(&Delay::url, "url").required(),
//               field(&Delay::value, "value").truncate());
//           return list;
//       }
//       friend bool operator==(const Delay &, const Delay &) = default;
//   };
//
// Equality is the defaulted operator==: the member types carry its meaning (ordered maps and sets
// ignore order, JsonValue compares deeply).

#include "records/json_codec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>

#include <optional>
#include <tuple>
#include <type_traits>

namespace talv {

template <class R, class T> struct Field
{
    using Record = R;
    using Type = T;

    T R::*member;
    const char *name; // field name in the text form
    const char *key;  // JSON key
    unsigned flags = 0;
    std::optional<T> readerDefault; // value taken when the key is missing or null
    T (*reader)(const QJsonValue &, unsigned) = nullptr; // replaces the type's reader when set
    JsonValue (*writer)(const T &) = nullptr;            // replaces the type's writer when set

    [[nodiscard]] Field withKey(const char *k) const
    {
        Field f = *this;
        f.key = k;
        return f;
    }
    [[nodiscard]] Field required() const
    {
        Field f = *this;
        f.flags |= Required;
        return f;
    }
    [[nodiscard]] Field notInJson() const
    {
        Field f = *this;
        f.flags |= NotInJson;
        return f;
    }
    [[nodiscard]] Field masked() const
    {
        Field f = *this;
        f.flags |= Masked;
        return f;
    }
    [[nodiscard]] Field maskedIfSet() const
    {
        Field f = *this;
        f.flags |= MaskedIfSet;
        return f;
    }
    [[nodiscard]] Field truncate() const
    {
        Field f = *this;
        f.flags |= Truncate;
        return f;
    }
    [[nodiscard]] Field wrap() const
    {
        Field f = *this;
        f.flags |= Wrap;
        return f;
    }
    [[nodiscard]] Field notInText() const
    {
        Field f = *this;
        f.flags |= NotInText;
        return f;
    }
    [[nodiscard]] Field orDefault(T value) const
    {
        Field f = *this;
        f.readerDefault = std::move(value);
        return f;
    }
    // Reads a present, non-null value with `fn` in place of the codec of T.
    [[nodiscard]] Field readWith(T (*fn)(const QJsonValue &, unsigned)) const
    {
        Field f = *this;
        f.reader = fn;
        return f;
    }
    // Writes the value with `fn` in place of the codec of T.
    [[nodiscard]] Field writeWith(JsonValue (*fn)(const T &)) const
    {
        Field f = *this;
        f.writer = fn;
        return f;
    }
};

// A field whose JSON key is its name.
template <class R, class T> Field<R, T> field(T R::*member, const char *name)
{
    return Field<R, T>{member, name, name, 0u, std::nullopt, nullptr, nullptr};
}

// A key that the writer computes from the whole record and the reader skips.
template <class R> struct Computed
{
    using Record = R;
    const char *key;
    JsonValue (*write)(const R &);
};

template <class R> Computed<R> computed(const char *key, JsonValue (*write)(const R &))
{
    return Computed<R>{key, write};
}

template <class F> inline constexpr bool isComputed = false;
template <class R> inline constexpr bool isComputed<Computed<R>> = true;

// A record may also provide `static const auto &jsonFields()`: the fields (and computed keys) in
// the order in which its JSON writer puts the keys, where that order departs from the field order.
template <class R>
concept Record = requires
{
    {
        R::recordName
        } -> std::convertible_to<const char *>;
    R::fields();
};

namespace records {

template <class Fn, class Tuple> void forEachField(const Tuple &fields, Fn &&fn)
{
    std::apply([&](const auto &...f) { (fn(f), ...); }, fields);
}

template <Record R> const auto &jsonFieldsOf()
{
    if constexpr (requires { R::jsonFields(); })
        return R::jsonFields();
    else
        return R::fields();
}

// The record as an insertion-ordered JSON object, keys in field order.
template <Record R> JsonValue toJson(const R &record)
{
    JsonObjectBuilder builder;
    forEachField(jsonFieldsOf<R>(), [&](const auto &f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (isComputed<F>) {
            builder.add(f.key, f.write(record));
        } else {
            using T = typename F::Type;
            if (!(f.flags & NotInJson))
                builder.add(f.key, f.writer ? f.writer(record.*(f.member))
                                            : JsonCodec<T>::write(record.*(f.member)));
        }
    });
    return builder.build();
}

template <Record R> QByteArray toJsonText(const R &record)
{
    return toJson(record).toJsonText();
}

// Reads a record; throws RecordError when a required key is missing, a value has the wrong kind
// or an enum text names no value. Unknown keys are ignored.
template <Record R> R fromJson(const QJsonObject &object)
{
    R record{};
    forEachField(jsonFieldsOf<R>(), [&](const auto &f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (!isComputed<F>) {
            using T = typename F::Type;
            if (f.flags & NotInJson)
                return;
            const QLatin1String key(f.key);
            const auto where = [&]() -> QString {
                return QLatin1String(R::recordName) + QLatin1Char('.') + key;
            };
            const QJsonValue json = object.value(key);
            if (json.isNull() || json.isUndefined()) {
                if (f.readerDefault) {
                    record.*(f.member) = *f.readerDefault;
                    return;
                }
                if ((f.flags & Required) && !TableEnum<T>)
                    throw RecordError(RecordError::Kind::MissingKey,
                                      QStringLiteral("missing required key \"%1\"").arg(key),
                                      where());
                // A plain enum without a reader default takes the required decoding and its
                // message; an optional value becomes absent; anything else keeps its initialiser.
                if constexpr (TableEnum<T>) {
                    try {
                        record.*(f.member) = decodeEnum<T>(json);
                    } catch (const RecordError &error) {
                        throw error.within(where());
                    }
                } else if constexpr (requires {
                                         typename T::value_type;
                                         T{std::nullopt};
                                     }) {
                    record.*(f.member) = std::nullopt;
                }
                return;
            }
            try {
                record.*(f.member) =
                    f.reader ? f.reader(json, f.flags) : JsonCodec<T>::read(json, f.flags);
            } catch (const RecordError &error) {
                throw error.within(where());
            }
        }
    });
    return record;
}

// Parses JSON text that must hold an object, then reads the record.
template <Record R> R fromJsonText(const QByteArray &text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw RecordError(RecordError::Kind::Format, parseError.errorString());
    if (!document.isObject())
        throw RecordError(RecordError::Kind::WrongType, QStringLiteral("expected an object"));
    return fromJson<R>(document.object());
}

// "Name(field: value, ...)".
template <Record R> void appendText(QString &out, const R &record)
{
    out += QLatin1String(R::recordName);
    out += QLatin1Char('(');
    bool first = true;
    forEachField(R::fields(), [&](const auto &f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        if (f.flags & NotInText)
            return;
        if (!first)
            out += QLatin1String(", ");
        first = false;
        out += QLatin1String(f.name);
        out += QLatin1String(": ");
        if (f.flags & Masked) {
            out += textMask();
        } else if (f.flags & MaskedIfSet) {
            QString value;
            JsonCodec<T>::text(value, record.*(f.member));
            if (!value.isEmpty())
                out += textMask();
        } else {
            JsonCodec<T>::text(out, record.*(f.member));
        }
    });
    out += QLatin1Char(')');
}

// The text form of the change-notifying holders: "Name{_field: value, ...}".
template <Record R> void appendHolderText(QString &out, const R &record)
{
    out += QLatin1String(R::recordName);
    out += QLatin1Char('{');
    bool first = true;
    forEachField(R::fields(), [&](const auto &f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        if (f.flags & NotInText)
            return;
        if (!first)
            out += QLatin1String(", ");
        first = false;
        out += QLatin1Char('_');
        out += QLatin1String(f.name);
        out += QLatin1String(": ");
        if (f.flags & Masked)
            out += textMask();
        else
            JsonCodec<T>::text(out, record.*(f.member));
    });
    out += QLatin1Char('}');
}

template <Record R> QString toText(const R &record)
{
    QString out;
    appendText(out, record);
    return out;
}

template <Record R> size_t hash(const R &record, size_t seed = 0)
{
    size_t h = hashCombine(seed, ::qHash(QLatin1String(R::recordName)));
    forEachField(R::fields(), [&](const auto &f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        h = JsonCodec<T>::hash(record.*(f.member), h);
    });
    return h;
}

} // namespace records

// Records nest: a record field is written, read, shown and hashed through its own field list.
// A record may provide `static R readJson(const QJsonObject &)`, `JsonValue writeJson() const`,
// `void appendText(QString &) const` or `size_t hashValue(size_t) const` to replace the generic
// form where its definition departs from it.
template <Record R> struct JsonCodec<R>
{
    static JsonValue write(const R &v)
    {
        if constexpr (requires { v.writeJson(); })
            return v.writeJson();
        else
            return records::toJson(v);
    }
    static R read(const QJsonValue &json, unsigned)
    {
        if (!json.isObject())
            codec_detail::wrongType("an object", json);
        if constexpr (requires { R::readJson(json.toObject()); })
            return R::readJson(json.toObject());
        else
            return records::fromJson<R>(json.toObject());
    }
    static void text(QString &out, const R &v)
    {
        if constexpr (requires { v.appendText(out); })
            v.appendText(out);
        else
            records::appendText(out, v);
    }
    static size_t hash(const R &v, size_t seed)
    {
        if constexpr (requires { v.hashValue(seed); })
            return v.hashValue(seed);
        else
            return records::hash(v, seed);
    }
};

template <Record R> size_t qHash(const R &record, size_t seed = 0)
{
    return JsonCodec<R>::hash(record, seed);
}

} // namespace talv
