#include "control/subscription_headers.h"

#include <QStringDecoder>
#include <QStringList>

namespace talv {

namespace {

// Header bytes as text: UTF-8 when they are valid UTF-8, else Latin-1 (one character a byte).
QString headerText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// A decimal 64-bit integer with an optional sign, blanks around it allowed; none otherwise.
std::optional<qint64> decimal(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The parameters of a header value "type; name=value; name="quoted value"", names lower-cased,
// quoted values unquoted (a backslash takes the next character as it is). The first piece, the
// value itself, is dropped. A parameter without "=" is left out.
QList<std::pair<QString, QString>> headerParameters(const QString &text)
{
    QList<std::pair<QString, QString>> parameters;
    QStringList pieces;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted) {
            pieces.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    pieces.append(current);

    for (qsizetype p = 1; p < pieces.size(); ++p) {
        const QString piece = pieces[p].trimmed();
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = piece.left(equals).trimmed().toLower();
        QString value = piece.mid(equals + 1).trimmed();
        if (value.startsWith(QLatin1Char('"'))) {
            QString unquoted;
            for (qsizetype i = 1; i < value.size(); ++i) {
                const QChar c = value[i];
                if (c == QLatin1Char('\\') && i + 1 < value.size()) {
                    unquoted += value[++i];
                    continue;
                }
                if (c == QLatin1Char('"'))
                    break;
                unquoted += c;
            }
            value = unquoted;
        }
        parameters.append({name, value});
    }
    return parameters;
}

std::optional<QString> parameter(const QList<std::pair<QString, QString>> &parameters,
                                 const QString &name)
{
    for (const auto &[key, value] : parameters) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The name of an extended value "charset''percent-encoded"; none when it has no "''" or its
// escapes do not decode as UTF-8.
std::optional<QString> extendedFileName(const QString &value)
{
    const QStringList pieces = value.split(QStringLiteral("''"));
    if (pieces.size() < 2)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(pieces[1].toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return name;
}

} // namespace

bool headerSentMoreThanOnce(const QByteArray &name, const QByteArray &value)
{
    if (name.compare("subscription-userinfo", Qt::CaseInsensitive) == 0)
        return value.contains(',');
    if (name.compare("content-disposition", Qt::CaseInsensitive) != 0)
        return false;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            return true;
    }
    return false;
}

Result<SubscriptionInfo> parseSubscriptionInfo(const std::optional<QByteArray> &header)
{
    SubscriptionInfo info;
    if (!header)
        return info;
    std::optional<qint64> upload;
    std::optional<qint64> download;
    std::optional<qint64> total;
    std::optional<qint64> expire;
    const QStringList parts = headerText(*header).split(QLatin1Char(';'));
    for (const QString &rawPart : parts) {
        const QStringList pieces = rawPart.trimmed().split(QLatin1Char('='));
        if (pieces.size() < 2)
            return Result<SubscriptionInfo>::failure(
                QStringLiteral("subscription-userinfo: a part without \"=\""));
        const QString &key = pieces[0];
        const std::optional<qint64> value = decimal(pieces[1]);
        if (key == QLatin1String("upload"))
            upload = value;
        else if (key == QLatin1String("download"))
            download = value;
        else if (key == QLatin1String("total"))
            total = value;
        else if (key == QLatin1String("expire"))
            expire = value;
    }
    info.upload = upload.value_or(0);
    info.download = download.value_or(0);
    info.total = total.value_or(0);
    info.expire = expire.value_or(0);
    return info;
}

std::optional<QString> fileNameFromDisposition(const std::optional<QByteArray> &header)
{
    if (!header)
        return std::nullopt;
    const auto parameters = headerParameters(headerText(*header));
    if (const std::optional<QString> extended =
            parameter(parameters, QStringLiteral("filename*"))) {
        if (std::optional<QString> name = extendedFileName(*extended))
            return name;
    }
    return parameter(parameters, QStringLiteral("filename"));
}

} // namespace talv
