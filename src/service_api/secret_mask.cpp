#include "service_api/secret_mask.h"

#include "records/json_codec.h"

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

// A key of a key=value pair is a run of ASCII letters and underscores; its value runs up to an
// ampersand, a hash, a quote or white space.
bool isKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

bool endsValue(QChar c)
{
    switch (c.unicode()) {
    case u'&':
    case u'#':
    case u'"':
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
        return true;
    default:
        return false;
    }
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
    // The pairs are taken from left to right, each after the end of the one before; a key is the
    // part of its run that lies after that end.
    QString out;
    qsizetype last = 0; // copied up to here
    qsizetype from = 0; // the next pair starts here or later
    for (qsizetype equals = url.indexOf(QLatin1Char('='), from); equals >= 0;
         equals = url.indexOf(QLatin1Char('='), from)) {
        qsizetype key = equals;
        while (key > from && isKeyChar(url.at(key - 1)))
            --key;
        if (key == equals) {
            from = equals + 1;
            continue;
        }
        qsizetype end = equals + 1;
        while (end < url.size() && !endsValue(url.at(end)))
            ++end;
        if (isSecretKey(url.mid(key, equals - key))) {
            out += QStringView(url).mid(last, equals + 1 - last);
            out += textMask();
            last = end;
        }
        from = end;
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
