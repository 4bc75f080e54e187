#include "request_decoder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <optional>

namespace talvcore {

namespace {

// Reads a line that is one object whose values are texts, flags or null; nothing for any other
// line, or one the general parser would read otherwise (it decides then).
class FlatObject
{
public:
    explicit FlatObject(const QByteArray &line) : m_at(line.constData()), m_end(m_at + line.size())
    {
    }

    std::optional<Request> read()
    {
        Request request;
        request.data = QJsonValue::Undefined;
        if (!skip('{'))
            return std::nullopt;
        if (skip('}'))
            return end(request);
        for (;;) {
            const std::optional<QByteArray> key = text();
            if (!key || !skip(':'))
                return std::nullopt;
            const std::optional<QJsonValue> item = value();
            if (!item)
                return std::nullopt;
            if (*key == "method")
                request.method = item->toString();
            else if (*key == "id")
                request.id = item->toString();
            else if (*key == "data")
                request.data = *item;
            if (skip(','))
                continue;
            if (skip('}'))
                return end(request);
            return std::nullopt;
        }
    }

private:
    std::optional<Request> end(const Request &request)
    {
        space();
        return m_at == m_end ? std::optional<Request>(request) : std::nullopt;
    }

    void space()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool skip(char c)
    {
        space();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool word(const char *w, qsizetype n)
    {
        if (m_end - m_at < n || QByteArrayView(m_at, n) != QByteArrayView(w, n))
            return false;
        m_at += n;
        return true;
    }

    std::optional<QJsonValue> value()
    {
        space();
        if (m_at == m_end)
            return std::nullopt;
        if (*m_at == '"') {
            const std::optional<QByteArray> bytes = text();
            if (!bytes)
                return std::nullopt;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = decoder(*bytes);
            if (decoder.hasError())
                return std::nullopt;
            return QJsonValue(decoded);
        }
        if (word("null", 4))
            return QJsonValue(QJsonValue::Null);
        if (word("true", 4))
            return QJsonValue(true);
        if (word("false", 5))
            return QJsonValue(false);
        return std::nullopt;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    std::optional<char32_t> unit()
    {
        if (m_end - m_at < 4)
            return std::nullopt;
        char32_t u = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex(m_at[i]);
            if (d < 0)
                return std::nullopt;
            u = u << 4 | char32_t(d);
        }
        m_at += 4;
        return u;
    }

    static void appendUtf8(QByteArray &out, char32_t c)
    {
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xc0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.append(char(0xe0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        } else {
            out.append(char(0xf0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3f)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        }
    }

    // A string's bytes (UTF-8, escapes resolved), from its opening quote.
    std::optional<QByteArray> text()
    {
        space();
        if (m_at == m_end || *m_at != '"')
            return std::nullopt;
        ++m_at;
        QByteArray out;
        out.reserve(m_end - m_at);
        for (;;) {
            const char *run = m_at;
            while (m_at < m_end && *m_at != '"' && *m_at != '\\' && uchar(*m_at) >= 0x20)
                ++m_at;
            out.append(run, m_at - run);
            if (m_at == m_end || uchar(*m_at) < 0x20)
                return std::nullopt;
            if (*m_at++ == '"')
                return out;
            if (m_at == m_end)
                return std::nullopt;
            const char escape = *m_at++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out.append(escape);
                break;
            case 'b':
                out.append('\b');
                break;
            case 'f':
                out.append('\f');
                break;
            case 'n':
                out.append('\n');
                break;
            case 'r':
                out.append('\r');
                break;
            case 't':
                out.append('\t');
                break;
            case 'u': {
                std::optional<char32_t> c = unit();
                if (!c)
                    return std::nullopt;
                if (*c >= 0xdc00 && *c < 0xe000)
                    return std::nullopt;
                if (*c >= 0xd800 && *c < 0xdc00) {
                    if (!word("\\u", 2))
                        return std::nullopt;
                    const std::optional<char32_t> low = unit();
                    if (!low || *low < 0xdc00 || *low >= 0xe000)
                        return std::nullopt;
                    c = 0x10000 + ((*c - 0xd800) << 10) + (*low - 0xdc00);
                }
                appendUtf8(out, *c);
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }

    const char *m_at;
    const char *m_end;
};

} // namespace

Request RequestDecoder::decode(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (std::optional<Request> flat = FlatObject(trimmed).read())
        return *std::move(flat);
    const QJsonObject object = QJsonDocument::fromJson(trimmed).object();
    return {object.value(QStringLiteral("method")).toString(),
            object.value(QStringLiteral("id")).toString(), object.value(QStringLiteral("data"))};
}

} // namespace talvcore
