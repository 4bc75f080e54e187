#include "yaml_reader.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <yaml.h>

#include <memory>
#include <vector>

namespace talvcore {

namespace {

QString mib(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

// What a plain scalar is, as YAML types it; `number` holds an integer's value.
enum class Plain { text, null, yes, no, integer };

Plain classify(const QString &text, qlonglong *number)
{
    if (text.isEmpty() || text == QLatin1String("~") || text == QLatin1String("null") ||
        text == QLatin1String("Null") || text == QLatin1String("NULL"))
        return Plain::null;
    if (text == QLatin1String("true") || text == QLatin1String("True") ||
        text == QLatin1String("TRUE"))
        return Plain::yes;
    if (text == QLatin1String("false") || text == QLatin1String("False") ||
        text == QLatin1String("FALSE"))
        return Plain::no;
    const QChar first = text.front();
    if (first.isDigit() || ((first == u'-' || first == u'+') && text.size() > 1)) {
        bool digits = true;
        for (qsizetype i = 1; i < text.size() && digits; ++i)
            digits = text.at(i).isDigit();
        if (digits) {
            bool ok = false;
            *number = text.toLongLong(&ok);
            if (ok)
                return Plain::integer;
        }
    }
    return Plain::text;
}

// A plain scalar as YAML types it; anything else is text.
QJsonValue typed(const QString &text)
{
    qlonglong number = 0;
    switch (classify(text, &number)) {
    case Plain::null:
        return QJsonValue::Null;
    case Plain::yes:
        return true;
    case Plain::no:
        return false;
    case Plain::integer:
        return QJsonValue(number);
    case Plain::text:
        break;
    }
    return text;
}

// The text of a plain scalar once typed (as YamlReader::text() gives it).
QString typedText(const QString &text)
{
    qlonglong number = 0;
    switch (classify(text, &number)) {
    case Plain::null:
        return {};
    case Plain::yes:
        return QStringLiteral("true");
    case Plain::no:
        return QStringLiteral("false");
    case Plain::integer:
        return QString::number(number);
    case Plain::text:
        break;
    }
    return text;
}

struct Frame
{
    bool mapping = false;
    bool build = false;   // the values are kept
    bool root = false;    // the document's mapping
    bool wanted = true;   // (root) the value of the current key is kept
    bool haveKey = false; // (mapping) a key waits for its value
    bool texts = false;   // a list of texts: its items go to `textList`, no other value is kept
    QString key;
    QJsonObject object;
    QJsonArray array;
    QStringList textList;
    QString anchor;
    qint64 valuesAtStart = 0;
    qint64 bytesAtStart = 0;
};

struct Anchor
{
    QJsonValue value;
    bool scalar = false;
    QString text; // of a scalar
    qint64 values = 0;
    qint64 bytes = 0;
};

class Reader
{
public:
    Reader(const QSet<QString> &keys, const QSet<QString> &textLists,
           const YamlReader::Limits &limits)
        : m_keys(keys), m_textLists(textLists), m_limits(limits)
    {
    }

    Result<YamlReader::Mapping> read(const QByteArray &yaml)
    {
        yaml_parser_t parser;
        if (!yaml_parser_initialize(&parser))
            return Result<YamlReader::Mapping>::failure(QStringLiteral("out of memory"));
        const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t *)> owner(&parser,
                                                                              yaml_parser_delete);
        yaml_parser_set_input_string(&parser,
                                     reinterpret_cast<const unsigned char *>(yaml.constData()),
                                     size_t(yaml.size()));
        bool started = false;
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event))
                return Result<YamlReader::Mapping>::failure(
                    QStringLiteral("the profile is not valid YAML: %1 at line %2")
                        .arg(QString::fromUtf8(parser.problem ? parser.problem : "error"))
                        .arg(parser.problem_mark.line + 1));
            const std::unique_ptr<yaml_event_t, void (*)(yaml_event_t *)> eventOwner(
                &event, yaml_event_delete);
            m_line = qint64(event.start_mark.line) + 1;
            switch (event.type) {
            case YAML_STREAM_END_EVENT:
            case YAML_DOCUMENT_END_EVENT:
                if (!m_done)
                    return notMapping();
                return YamlReader::Mapping{m_result, m_texts};
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT: {
                if (!started && event.type != YAML_MAPPING_START_EVENT)
                    return notMapping();
                const char *anchor = reinterpret_cast<const char *>(
                    event.type == YAML_MAPPING_START_EVENT ? event.data.mapping_start.anchor
                                                           : event.data.sequence_start.anchor);
                if (!open(event.type == YAML_MAPPING_START_EVENT, anchor, !started))
                    return failure();
                started = true;
                break;
            }
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                if (!close())
                    return failure();
                break;
            case YAML_SCALAR_EVENT: {
                if (!started)
                    return notMapping();
                const auto &scalar = event.data.scalar;
                if (!this->scalar(reinterpret_cast<const char *>(scalar.value), scalar.length,
                                  scalar.style == YAML_PLAIN_SCALAR_STYLE && scalar.plain_implicit,
                                  reinterpret_cast<const char *>(scalar.anchor)))
                    return failure();
                break;
            }
            case YAML_ALIAS_EVENT:
                if (!started)
                    return notMapping();
                if (!alias(reinterpret_cast<const char *>(event.data.alias.anchor)))
                    return failure();
                break;
            default:
                break;
            }
        }
    }

private:
    Result<YamlReader::Mapping> notMapping() const
    {
        return Result<YamlReader::Mapping>::failure(
            QStringLiteral("the profile is not a YAML mapping"));
    }
    Result<YamlReader::Mapping> failure() const
    {
        return Result<YamlReader::Mapping>::failure(m_error);
    }

    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    // Counts what the tree holds; false once it holds more than the limits allow.
    bool spend(qint64 values, qint64 bytes)
    {
        m_values += values;
        m_bytes += bytes;
        if (m_values > m_limits.expandedValues)
            return fail(QStringLiteral("profile too large: with its aliases expanded it holds "
                                       "more than %1 values (line %2)")
                            .arg(m_limits.expandedValues)
                            .arg(m_line));
        if (m_bytes > m_limits.expandedTextBytes)
            return fail(QStringLiteral("profile too large: with its aliases expanded its texts "
                                       "exceed %1 (line %2)")
                            .arg(mib(m_limits.expandedTextBytes))
                            .arg(m_line));
        return true;
    }

    // Whether a value that starts now is kept.
    [[nodiscard]] bool building() const
    {
        if (m_stack.empty())
            return true;
        const Frame &top = m_stack.back();
        if (!top.build)
            return false;
        if (top.mapping && !top.haveKey)
            return true; // a key
        return !top.root || top.wanted;
    }

    bool open(bool mapping, const char *anchor, bool root)
    {
        if (int(m_stack.size()) >= m_limits.depth)
            return fail(QStringLiteral("profile nested deeper than %1 levels (line %2)")
                            .arg(m_limits.depth)
                            .arg(m_line));
        if (!m_stack.empty() && m_stack.back().mapping && !m_stack.back().haveKey &&
            m_stack.back().build)
            return fail(QStringLiteral("a mapping key that is not a text (line %1)").arg(m_line));
        Frame frame;
        frame.mapping = mapping;
        frame.root = root;
        frame.anchor = anchor ? QString::fromUtf8(anchor) : QString();
        // The list of a key asked for as texts (one with an anchor is kept whole, for its aliases).
        if (!mapping && !anchor && !m_stack.empty()) {
            const Frame &parent = m_stack.back();
            frame.texts =
                parent.root && parent.haveKey && parent.wanted && m_textLists.contains(parent.key);
        }
        frame.build = !frame.texts && (building() || !frame.anchor.isEmpty());
        frame.valuesAtStart = m_values;
        frame.bytesAtStart = m_bytes;
        m_stack.push_back(std::move(frame));
        return spend(1, 0);
    }

    bool close()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        if (frame.texts) {
            Frame &root = m_stack.back();
            root.haveKey = false;
            root.object.remove(root.key);
            m_texts.insert(root.key, std::move(frame.textList));
            return true;
        }
        const QJsonValue value = frame.mapping ? QJsonValue(frame.object) : QJsonValue(frame.array);
        if (frame.root) {
            m_result = frame.object;
            m_done = true;
            return true;
        }
        if (!frame.anchor.isEmpty())
            m_anchors.insert(frame.anchor, Anchor{value,
                                                  false,
                                                  {},
                                                  m_values - frame.valuesAtStart,
                                                  m_bytes - frame.bytesAtStart});
        return add(value, false, {});
    }

    bool scalar(const char *data, size_t length, bool plain, const char *anchor)
    {
        if (!spend(1, qint64(length)))
            return false;
        if (m_stack.back().texts && !anchor) {
            const QString text = QString::fromUtf8(data, qsizetype(length));
            m_stack.back().textList.append(plain ? typedText(text) : text);
            return true;
        }
        if (!building() && !anchor)
            return add({}, true, {});
        const QString text = QString::fromUtf8(data, qsizetype(length));
        const QJsonValue value = plain ? typed(text) : QJsonValue(text);
        if (anchor)
            m_anchors.insert(QString::fromUtf8(anchor),
                             Anchor{value, true, text, 1, qint64(length)});
        return add(value, true, text);
    }

    bool alias(const char *name)
    {
        const auto found = m_anchors.constFind(QString::fromUtf8(name));
        if (found == m_anchors.constEnd())
            return fail(QStringLiteral("the alias \"%1\" names no anchor (line %2)")
                            .arg(QString::fromUtf8(name))
                            .arg(m_line));
        if (!spend(found->values, found->bytes))
            return false;
        return add(found->value, found->scalar, found->text);
    }

    // Hands a finished value to the container it is in.
    bool add(const QJsonValue &value, bool scalar, const QString &text)
    {
        Frame &top = m_stack.back();
        if (top.texts) {
            top.textList.append(scalar ? YamlReader::text(value) : QString());
            return true;
        }
        if (top.mapping && !top.haveKey) {
            if (!scalar && top.build)
                return fail(
                    QStringLiteral("a mapping key that is not a text (line %1)").arg(m_line));
            top.haveKey = true;
            top.key = text;
            if (top.root)
                top.wanted = m_keys.contains(text);
            return true;
        }
        if (top.mapping) {
            top.haveKey = false;
            if (top.build && (!top.root || top.wanted)) {
                top.object.insert(top.key, value);
                if (top.root)
                    m_texts.remove(top.key); // a key given twice: the last value holds
            }
            return true;
        }
        if (top.build)
            top.array.append(value);
        return true;
    }

    const QSet<QString> &m_keys;
    const QSet<QString> &m_textLists;
    const YamlReader::Limits &m_limits;
    std::vector<Frame> m_stack;
    QHash<QString, Anchor> m_anchors;
    QJsonObject m_result;
    QHash<QString, QStringList> m_texts;
    bool m_done = false;
    QString m_error;
    qint64 m_values = 0;
    qint64 m_bytes = 0;
    qint64 m_line = 0;
};

} // namespace

Result<YamlReader::Mapping> YamlReader::readMapping(const QByteArray &yaml,
                                                    const QSet<QString> &keys, const Limits &limits,
                                                    const QSet<QString> &textLists)
{
    if (yaml.size() > limits.textBytes)
        return Result<Mapping>::failure(
            QStringLiteral("profile too large: %1 bytes, the limit is %2")
                .arg(yaml.size())
                .arg(mib(limits.textBytes)));
    return Reader(keys, textLists, limits).read(yaml);
}

QString YamlReader::text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace talvcore
