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

// A plain scalar as YAML types it; anything else is text.
QJsonValue typed(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("~") || text == QLatin1String("null") ||
        text == QLatin1String("Null") || text == QLatin1String("NULL"))
        return QJsonValue::Null;
    if (text == QLatin1String("true") || text == QLatin1String("True") ||
        text == QLatin1String("TRUE"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("False") ||
        text == QLatin1String("FALSE"))
        return false;
    const QChar first = text.front();
    if (first.isDigit() || ((first == u'-' || first == u'+') && text.size() > 1)) {
        bool digits = true;
        for (qsizetype i = 1; i < text.size() && digits; ++i)
            digits = text.at(i).isDigit();
        if (digits) {
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            if (ok)
                return QJsonValue(number);
        }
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
    QString key;
    QJsonObject object;
    QJsonArray array;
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
    Reader(const QSet<QString> &keys, const YamlReader::Limits &limits)
        : m_keys(keys), m_limits(limits)
    {
    }

    Result<QJsonObject> read(const QByteArray &yaml)
    {
        yaml_parser_t parser;
        if (!yaml_parser_initialize(&parser))
            return Result<QJsonObject>::failure(QStringLiteral("out of memory"));
        const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t *)> owner(&parser,
                                                                              yaml_parser_delete);
        yaml_parser_set_input_string(&parser,
                                     reinterpret_cast<const unsigned char *>(yaml.constData()),
                                     size_t(yaml.size()));
        bool started = false;
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event))
                return Result<QJsonObject>::failure(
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
                return m_result;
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
    Result<QJsonObject> notMapping() const
    {
        return Result<QJsonObject>::failure(QStringLiteral("the profile is not a YAML mapping"));
    }
    Result<QJsonObject> failure() const { return Result<QJsonObject>::failure(m_error); }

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
        frame.build = building() || !frame.anchor.isEmpty();
        frame.valuesAtStart = m_values;
        frame.bytesAtStart = m_bytes;
        m_stack.push_back(std::move(frame));
        return spend(1, 0);
    }

    bool close()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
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
            if (top.build && (!top.root || top.wanted))
                top.object.insert(top.key, value);
            return true;
        }
        if (top.build)
            top.array.append(value);
        return true;
    }

    const QSet<QString> &m_keys;
    const YamlReader::Limits &m_limits;
    std::vector<Frame> m_stack;
    QHash<QString, Anchor> m_anchors;
    QJsonObject m_result;
    bool m_done = false;
    QString m_error;
    qint64 m_values = 0;
    qint64 m_bytes = 0;
    qint64 m_line = 0;
};

} // namespace

Result<QJsonObject> YamlReader::readMapping(const QByteArray &yaml, const QSet<QString> &keys,
                                            const Limits &limits)
{
    if (yaml.size() > limits.textBytes)
        return Result<QJsonObject>::failure(
            QStringLiteral("profile too large: %1 bytes, the limit is %2")
                .arg(yaml.size())
                .arg(mib(limits.textBytes)));
    return Reader(keys, limits).read(yaml);
}

} // namespace talvcore
