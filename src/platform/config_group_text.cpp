#include "platform/config_group_text.h"

namespace talv {

namespace {

bool isGroupHeader(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
}

QString configUnescaped(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'x': {
            bool ok = false;
            const uint code = raw.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok && raw.mid(i + 1, 2).size() == 2) {
                out += QChar(char16_t(code));
                i += 2;
            } else {
                out += QStringLiteral("\\x");
            }
            break;
        }
        default:
            out += next;
        }
    }
    return out;
}

} // namespace

ConfigGroupText::ConfigGroupText(const QString &text, QString group) : m_group(std::move(group))
{
    if (text.isEmpty())
        return;
    m_lines = text.split(QLatin1Char('\n'));
    m_endsWithNewline = m_lines.last().isEmpty();
    if (m_endsWithNewline)
        m_lines.removeLast();
}

bool ConfigGroupText::hasGroup() const
{
    return !spans().isEmpty();
}

std::optional<QString> ConfigGroupText::line(const QString &key) const
{
    std::optional<QString> found;
    for (const Span &span : spans()) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            if (keyOf(m_lines[i]) == key)
                found = m_lines[i];
        }
    }
    return found;
}

std::optional<QString> ConfigGroupText::value(const QString &key) const
{
    const std::optional<QString> found = line(key);
    if (!found)
        return std::nullopt;
    return configUnescaped(found->mid(found->indexOf(QLatin1Char('=')) + 1).trimmed());
}

void ConfigGroupText::setValue(const QString &key, const QString &value)
{
    setLine(key, key + QLatin1Char('=') + escaped(value));
}

void ConfigGroupText::setLine(const QString &key, const std::optional<QString> &line)
{
    // The last line of the key takes the new one; every other line of the key goes.
    std::optional<qsizetype> kept;
    const QList<Span> groups = spans();
    for (qsizetype g = groups.size() - 1; g >= 0; --g) {
        for (qsizetype i = groups[g].end - 1; i > groups[g].header; --i) {
            if (keyOf(m_lines[i]) != key)
                continue;
            if (line && !kept) {
                m_lines[i] = *line;
                kept = i;
            } else {
                m_lines.removeAt(i);
            }
        }
    }
    if (!line || kept)
        return;
    const QList<Span> now = spans();
    if (now.isEmpty()) {
        m_lines.append(QLatin1Char('[') + m_group + QLatin1Char(']'));
        m_lines.append(*line);
        return;
    }
    // After the last line of the group's last appearance that is not blank.
    const Span last = now.last();
    qsizetype at = last.end;
    while (at - 1 > last.header && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, *line);
}

void ConfigGroupText::removeGroupIfEmpty()
{
    const QList<Span> groups = spans();
    for (qsizetype g = groups.size() - 1; g >= 0; --g) {
        const Span span = groups[g];
        bool empty = true;
        for (qsizetype i = span.header + 1; i < span.end && empty; ++i)
            empty = m_lines[i].trimmed().isEmpty();
        if (!empty)
            continue;
        m_lines.remove(span.header, span.end - span.header);
    }
}

QString ConfigGroupText::text() const
{
    if (m_lines.isEmpty())
        return {};
    return m_lines.join(QLatin1Char('\n')) + (m_endsWithNewline ? QStringLiteral("\n") : QString());
}

QString ConfigGroupText::escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && (i == 0 || i == value.size() - 1))
            out += QStringLiteral("\\s");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool ConfigGroupText::isLineOf(const QString &line, const QString &key)
{
    return !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')) &&
           keyOf(line) == key;
}

QList<ConfigGroupText::Span> ConfigGroupText::spans() const
{
    const QString header = QLatin1Char('[') + m_group + QLatin1Char(']');
    QList<Span> found;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].trimmed() != header)
            continue;
        qsizetype end = i + 1;
        while (end < m_lines.size() && !isGroupHeader(m_lines[end]))
            ++end;
        found.append({i, end});
        i = end - 1;
    }
    return found;
}

std::optional<QString> ConfigGroupText::keyOf(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ||
        trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return std::nullopt;
    return trimmed.left(equals).trimmed();
}

} // namespace talv
