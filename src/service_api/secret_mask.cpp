#include "service_api/secret_mask.h"

#include "records/json_codec.h"

#include <QRegularExpression>
#include <QStringList>

namespace talv {

namespace {

const QStringList &secretKeys()
{
    static const QStringList keys{
        QStringLiteral("passwd"),
        QStringLiteral("repasswd"),
        QStringLiteral("password"),
        QStringLiteral("emailcode"),
        QStringLiteral("access_token"),
        QStringLiteral("refresh_token"),
        QStringLiteral("jwt_token"),
        QStringLiteral("token"),
        QStringLiteral("relay_subscription_link"),
        QStringLiteral("device_code"),
        QStringLiteral("deviceCode"),
    };
    return keys;
}

const QRegularExpression &pairPattern()
{
    // key=value pairs of a query string or form text
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z_]+)=([^&#\\s\"]*)"));
    return pattern;
}

} // namespace

bool isSecretKey(const QString &key)
{
    return secretKeys().contains(key, Qt::CaseInsensitive);
}

bool isSecretHeader(const QByteArray &name)
{
    return name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
           name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0;
}

JsonValue maskJson(const JsonValue &value)
{
    if (value.isObject()) {
        JsonValue::Object members;
        for (const auto &[key, member] : value.toObject()) {
            if (isSecretKey(key) && !member.isNull())
                members.emplace_back(key, JsonValue(textMask()));
            else
                members.emplace_back(key, maskJson(member));
        }
        return JsonValue(std::move(members));
    }
    if (value.isArray()) {
        JsonValue::Array items;
        for (const JsonValue &item : value.toArray())
            items.push_back(maskJson(item));
        return JsonValue(std::move(items));
    }
    return value;
}

QString maskUrl(const QString &url)
{
    QString out;
    qsizetype last = 0;
    auto it = pairPattern().globalMatch(url);
    while (it.hasNext()) {
        const auto match = it.next();
        if (!isSecretKey(match.captured(1)))
            continue;
        out += QStringView(url).mid(last, match.capturedStart(2) - last);
        out += textMask();
        last = match.capturedEnd(2);
    }
    out += QStringView(url).mid(last);
    return out;
}

QString maskText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        if (const auto json = JsonValue::parse(trimmed.toUtf8()))
            return QString::fromUtf8(maskJson(*json).toJsonText());
    }
    return maskUrl(text);
}

QByteArray maskHeader(const QByteArray &name, const QByteArray &value)
{
    return isSecretHeader(name) ? textMask().toUtf8() : value;
}

HttpHeaders maskHeaders(const HttpHeaders &headers)
{
    HttpHeaders masked;
    for (const auto &[name, value] : headers.entries())
        masked.append(name, maskHeader(name, value));
    return masked;
}

} // namespace talv
