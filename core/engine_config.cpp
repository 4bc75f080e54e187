#include "engine_config.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>

namespace talvcore {

namespace {

QString text(const QJsonObject &fields, const char *key)
{
    const QJsonValue value = fields.value(QLatin1String(key));
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

bool flag(const QJsonObject &fields, const char *key)
{
    const QJsonValue value = fields.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : value.toString() == QLatin1String("true");
}

QJsonObject tlsSettings(const QJsonObject &fields, const QString &server)
{
    QString name = text(fields, "sni");
    if (name.isEmpty())
        name = text(fields, "servername");
    if (name.isEmpty())
        name = server;
    QJsonObject tls{{QStringLiteral("serverName"), name},
                    {QStringLiteral("allowInsecure"), flag(fields, "skip-cert-verify")}};
    const QJsonArray alpn = fields.value(QStringLiteral("alpn")).toArray();
    if (!alpn.isEmpty())
        tls.insert(QStringLiteral("alpn"), alpn);
    return tls;
}

QJsonArray users(const QJsonObject &fields)
{
    const QString user = text(fields, "username");
    if (user.isEmpty())
        return {};
    return QJsonArray{QJsonObject{{QStringLiteral("user"), user},
                                  {QStringLiteral("pass"), text(fields, "password")}}};
}

} // namespace

EngineConfig::Outbound EngineConfig::outbound(const ProfileNode &node)
{
    const QJsonObject &f = node.fields;
    const QString server = text(f, "server");
    const int port = text(f, "port").toInt();
    auto unsupported = [](const QString &why) { return Outbound{std::nullopt, why, false}; };
    auto malformed = [](const QString &why) { return Outbound{std::nullopt, why, true}; };
    static const QSet<QString> kinds{QStringLiteral("ss"), QStringLiteral("vmess"),
                                     QStringLiteral("trojan"), QStringLiteral("socks5"),
                                     QStringLiteral("http")};
    if (!kinds.contains(node.kind))
        return unsupported(QStringLiteral("kind \"%1\" is not supported").arg(node.kind));
    if (server.isEmpty())
        return malformed(QStringLiteral("no server"));
    if (text(f, "port").isEmpty())
        return malformed(QStringLiteral("no port"));
    if (port <= 0 || port > 65535)
        return unsupported(QStringLiteral("port \"%1\" is not valid").arg(text(f, "port")));

    QJsonObject out;
    QJsonObject stream{{QStringLiteral("network"), QStringLiteral("tcp")}};
    const QString network = text(f, "network");
    if (!network.isEmpty() && network != QLatin1String("tcp") &&
        !(node.kind == QLatin1String("vmess") && network == QLatin1String("ws")))
        return unsupported(QStringLiteral("network \"%1\" is not supported").arg(network));
    if (f.contains(QStringLiteral("plugin")))
        return unsupported(QStringLiteral("plugins are not supported"));

    if (node.kind == QLatin1String("ss")) {
        QString cipher = text(f, "cipher");
        if (cipher == QLatin1String("chacha20-ietf-poly1305"))
            cipher = QStringLiteral("chacha20-poly1305");
        static const QSet<QString> ciphers{
            QStringLiteral("aes-128-gcm"), QStringLiteral("aes-256-gcm"),
            QStringLiteral("chacha20-poly1305"), QStringLiteral("none")};
        if (!ciphers.contains(cipher))
            return unsupported(
                QStringLiteral("cipher \"%1\" is not supported").arg(text(f, "cipher")));
        out.insert(QStringLiteral("protocol"), QStringLiteral("shadowsocks"));
        out.insert(QStringLiteral("settings"),
                   QJsonObject{{QStringLiteral("servers"),
                                QJsonArray{QJsonObject{
                                    {QStringLiteral("address"), server},
                                    {QStringLiteral("port"), port},
                                    {QStringLiteral("method"), cipher},
                                    {QStringLiteral("password"), text(f, "password")}}}}});
    } else if (node.kind == QLatin1String("vmess")) {
        const QString uuid = text(f, "uuid");
        if (uuid.isEmpty())
            return malformed(QStringLiteral("no uuid"));
        QString cipher = text(f, "cipher");
        if (cipher.isEmpty())
            cipher = QStringLiteral("auto");
        QJsonObject user{{QStringLiteral("id"), uuid},
                         {QStringLiteral("alterId"), text(f, "alterId").toInt()},
                         {QStringLiteral("security"), cipher}};
        out.insert(QStringLiteral("protocol"), QStringLiteral("vmess"));
        out.insert(
            QStringLiteral("settings"),
            QJsonObject{{QStringLiteral("vnext"),
                         QJsonArray{QJsonObject{{QStringLiteral("address"), server},
                                                {QStringLiteral("port"), port},
                                                {QStringLiteral("users"), QJsonArray{user}}}}}});
        if (network == QLatin1String("ws")) {
            const QJsonObject options = f.value(QStringLiteral("ws-opts")).toObject();
            QJsonObject ws{{QStringLiteral("path"),
                            options.value(QStringLiteral("path")).toString(QStringLiteral("/"))}};
            const QJsonObject headers = options.value(QStringLiteral("headers")).toObject();
            if (!headers.isEmpty())
                ws.insert(QStringLiteral("headers"), headers);
            stream.insert(QStringLiteral("network"), QStringLiteral("ws"));
            stream.insert(QStringLiteral("wsSettings"), ws);
        }
        if (flag(f, "tls")) {
            stream.insert(QStringLiteral("security"), QStringLiteral("tls"));
            stream.insert(QStringLiteral("tlsSettings"), tlsSettings(f, server));
        }
    } else if (node.kind == QLatin1String("trojan")) {
        out.insert(QStringLiteral("protocol"), QStringLiteral("trojan"));
        out.insert(QStringLiteral("settings"),
                   QJsonObject{{QStringLiteral("servers"),
                                QJsonArray{QJsonObject{
                                    {QStringLiteral("address"), server},
                                    {QStringLiteral("port"), port},
                                    {QStringLiteral("password"), text(f, "password")}}}}});
        stream.insert(QStringLiteral("security"), QStringLiteral("tls"));
        stream.insert(QStringLiteral("tlsSettings"), tlsSettings(f, server));
    } else {
        if (flag(f, "tls"))
            return unsupported(QStringLiteral("TLS to a %1 node is not supported").arg(node.kind));
        QJsonObject entry{{QStringLiteral("address"), server}, {QStringLiteral("port"), port}};
        const QJsonArray list = users(f);
        if (!list.isEmpty())
            entry.insert(QStringLiteral("users"), list);
        out.insert(QStringLiteral("protocol"), node.kind == QLatin1String("http")
                                                   ? QStringLiteral("http")
                                                   : QStringLiteral("socks"));
        out.insert(QStringLiteral("settings"),
                   QJsonObject{{QStringLiteral("servers"), QJsonArray{entry}}});
    }
    out.insert(QStringLiteral("streamSettings"), stream);
    return Outbound{out, {}, false};
}

EngineAccount EngineAccount::random()
{
    auto token = [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    };
    return EngineAccount{token(), token()};
}

QJsonObject EngineConfig::build(const QList<ProfileNode> &nodes, const QList<quint16> &ports,
                                const EngineAccount &account)
{
    // Only the core may use the inbounds: each asks for the account of this start.
    const QJsonObject inboundSettings{
        {QStringLiteral("auth"), QStringLiteral("password")},
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("user"), QString::fromLatin1(account.user)},
                                {QStringLiteral("pass"), QString::fromLatin1(account.password)}}}},
        {QStringLiteral("udp"), false}};
    QJsonArray inbounds;
    // Nothing unmatched leaves: the first outbound is the engine's default one, and it refuses.
    QJsonArray outbounds{QJsonObject{{QStringLiteral("tag"), QStringLiteral("refuse")},
                                     {QStringLiteral("protocol"), QStringLiteral("blackhole")}}};
    QJsonArray rules;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QString in = QStringLiteral("in-%1").arg(i);
        const QString tag = QStringLiteral("out-%1").arg(i);
        inbounds.append(QJsonObject{{QStringLiteral("tag"), in},
                                    {QStringLiteral("protocol"), QStringLiteral("socks")},
                                    {QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
                                    {QStringLiteral("port"), ports.value(i)},
                                    {QStringLiteral("settings"), inboundSettings}});
        QJsonObject settings = nodes[i].outbound;
        settings.insert(QStringLiteral("tag"), tag);
        outbounds.append(settings);
        rules.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                                 {QStringLiteral("inboundTag"), QJsonArray{in}},
                                 {QStringLiteral("outboundTag"), tag}});
    }
    // A connection ends as soon as its destination has ended it: clients that wait for the end of
    // an answer do not wait for the engine's grace time.
    const QJsonObject policy{
        {QStringLiteral("levels"),
         QJsonObject{{QStringLiteral("0"), QJsonObject{{QStringLiteral("uplinkOnly"), 0}}}}}};
    return QJsonObject{{QStringLiteral("log"),
                        QJsonObject{{QStringLiteral("loglevel"), QStringLiteral("warning")}}},
                       {QStringLiteral("policy"), policy},
                       {QStringLiteral("inbounds"), inbounds},
                       {QStringLiteral("outbounds"), outbounds},
                       {QStringLiteral("routing"), QJsonObject{{QStringLiteral("rules"), rules}}}};
}

} // namespace talvcore
