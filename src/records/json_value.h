#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace talv {

// An immutable JSON value whose objects keep the order in which their keys were added.
// Equality is deep: arrays element by element in order, objects by their key/value pairs in any
// order, numbers by value (1 == 1.0). The hash agrees with that equality. Copies are cheap: arrays
// and objects are shared.
class JsonValue final
{
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : m_value(value) {}
    JsonValue(int value) : m_value(qint64(value)) {}
    JsonValue(qint64 value) : m_value(value) {}
    JsonValue(double value) : m_value(value) {}
    JsonValue(const QString &value) : m_value(value) {}
    JsonValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    JsonValue(Array values);
    JsonValue(Object members);

    static JsonValue array(std::initializer_list<JsonValue> values);
    static JsonValue object(std::initializer_list<Member> members);

    // Converts a value decoded by QJsonDocument (object keys then come sorted).
    static JsonValue fromQt(const QJsonValue &value);
    // Parses JSON text; nullopt when it is not valid JSON.
    static std::optional<JsonValue> parse(const QByteArray &utf8);

    [[nodiscard]] Type type() const;
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isNumber() const
    {
        return type() == Type::Integer || type() == Type::Double;
    }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isArray() const { return type() == Type::Array; }
    [[nodiscard]] bool isObject() const { return type() == Type::Object; }

    [[nodiscard]] bool toBool() const;
    [[nodiscard]] qint64 toInteger() const;
    [[nodiscard]] double toDouble() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const Array &toArray() const;
    [[nodiscard]] const Object &toObject() const;

    // Member of an object by key; null when absent or when this is no object.
    [[nodiscard]] JsonValue value(const QString &key) const;

    [[nodiscard]] QJsonValue toQt() const;
    // Compact JSON text, keys in their stored order, UTF-8 unescaped beyond what JSON requires.
    [[nodiscard]] QByteArray toJsonText() const;
    void appendJsonText(QByteArray &out) const;
    // Display text: strings bare, objects "{key: value, ...}", arrays "[a, b]", null "null".
    [[nodiscard]] QString toDisplayText() const;
    void appendDisplayText(QString &out) const;

    friend bool operator==(const JsonValue &a, const JsonValue &b);
    [[nodiscard]] size_t hash(size_t seed = 0) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const Array>,
                 std::shared_ptr<const Object>>
        m_value;
};

// Builds a JSON object whose keys keep the order of the add() calls.
class JsonObjectBuilder final
{
public:
    JsonObjectBuilder &add(const QString &key, JsonValue value)
    {
        m_members.emplace_back(key, std::move(value));
        return *this;
    }
    JsonObjectBuilder &add(const char *key, JsonValue value)
    {
        return add(QString::fromLatin1(key), std::move(value));
    }
    [[nodiscard]] JsonValue build() { return JsonValue(std::move(m_members)); }

private:
    JsonValue::Object m_members;
};

size_t qHash(const JsonValue &value, size_t seed = 0);

} // namespace talv
