#include "upstream_servers.h"

#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

namespace talv::test {

namespace {

QJsonObject inboundSettings(const QString &kind, const QString &folder)
{
    const QString secret = QString::fromLatin1(UpstreamServers::password);
    if (kind == QLatin1String("ss"))
        return {{"protocol", "shadowsocks"},
                {"settings",
                 QJsonObject{{"method", "aes-128-gcm"}, {"password", secret}, {"network", "tcp"}}}};
    if (kind == QLatin1String("vmess"))
        return {{"protocol", "vmess"},
                {"settings",
                 QJsonObject{{"clients", QJsonArray{QJsonObject{{"id", UpstreamServers::uuid},
                                                                {"alterId", 0}}}}}}};
    if (kind == QLatin1String("trojan"))
        return {
            {"protocol", "trojan"},
            {"settings", QJsonObject{{"clients", QJsonArray{QJsonObject{{"password", secret}}}}}},
            {"streamSettings",
             QJsonObject{{"network", "tcp"},
                         {"security", "tls"},
                         {"tlsSettings",
                          QJsonObject{{"certificates",
                                       QJsonArray{QJsonObject{
                                           {"certificateFile", QString(folder + "/cert.pem")},
                                           {"keyFile", QString(folder + "/key.pem")}}}}}}}}};
    const QJsonArray accounts{QJsonObject{{"user", "tester"}, {"pass", secret}}};
    if (kind == QLatin1String("socks5"))
        return {{"protocol", "socks"},
                {"settings", QJsonObject{{"auth", "password"}, {"accounts", accounts}}}};
    return {{"protocol", "http"}, {"settings", QJsonObject{{"accounts", accounts}}}};
}

} // namespace

const QStringList &UpstreamServers::kinds()
{
    static const QStringList list{QStringLiteral("ss"), QStringLiteral("vmess"),
                                  QStringLiteral("trojan"), QStringLiteral("socks5"),
                                  QStringLiteral("http")};
    return list;
}

UpstreamServers::UpstreamServers()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

UpstreamServers::~UpstreamServers()
{
    stop();
}

bool UpstreamServers::start(QString *error)
{
    const QString folder = m_folder.path();
    // A throw-away certificate for the TLS of the trojan server.
    if (!QFile::exists(folder + "/cert.pem")) {
        QProcess openssl;
        openssl.start(QStringLiteral("/usr/bin/openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "1", "-subj", "/CN=upstream.test", "-keyout",
                       folder + "/key.pem", "-out", QString(folder + "/cert.pem")});
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
            *error = "openssl failed: " + QString::fromUtf8(openssl.readAllStandardError());
            return false;
        }
    }
    if (m_ports.isEmpty()) {
        // Apart from each other, and out of the way of outgoing connections until v2ray binds them.
        for (const QString &kind : kinds()) {
            quint16 port = 0;
            do
                port = quietLoopbackPort();
            while (std::find(m_ports.cbegin(), m_ports.cend(), port) != m_ports.cend());
            m_ports.insert(kind, port);
        }
    }
    QJsonArray inbounds;
    // Only loopback destinations leave; anything else goes to the first (default) outbound, which
    // refuses, so that no test reaches beyond this machine (the client tests latencies by itself).
    QJsonArray outbounds{QJsonObject{{"tag", "refuse"}, {"protocol", "blackhole"}}};
    QJsonArray rules;
    for (const QString &kind : kinds()) {
        QJsonObject inbound = inboundSettings(kind, folder);
        inbound.insert("tag", QString(kind + "-in"));
        inbound.insert("listen", "127.0.0.1");
        inbound.insert("port", m_ports.value(kind));
        inbounds.append(inbound);
        outbounds.append(QJsonObject{{"tag", QString(kind + "-out")}, {"protocol", "freedom"}});
        rules.append(QJsonObject{{"type", "field"},
                                 {"inboundTag", QJsonArray{QString(kind + "-in")}},
                                 {"ip", QJsonArray{"127.0.0.0/8"}},
                                 {"outboundTag", QString(kind + "-out")}});
        rules.append(QJsonObject{{"type", "field"},
                                 {"inboundTag", QJsonArray{QString(kind + "-in")}},
                                 {"domain", QJsonArray{"full:localhost"}},
                                 {"outboundTag", QString(kind + "-out")}});
    }
    const QJsonObject config{
        {"log", QJsonObject{{"loglevel", "warning"}, {"access", QString(folder + "/access.log")}}},
        {"policy", QJsonObject{{"levels", QJsonObject{{"0", QJsonObject{{"uplinkOnly", 0}}}}}}},
        {"inbounds", inbounds},
        {"outbounds", outbounds},
        {"routing", QJsonObject{{"rules", rules}}}};
    QFile file(folder + "/upstream.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0) {
        *error = "cannot write the upstream configuration";
        return false;
    }
    file.close();
    m_process.start(QStringLiteral("v2ray"), {"-config", file.fileName()});
    if (!m_process.waitForStarted(10000)) {
        *error = "v2ray did not start: " + m_process.errorString();
        return false;
    }
    for (const QString &kind : kinds()) {
        const bool up = QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_ports.value(kind));
                return probe.waitForConnected(100);
            },
            10000);
        if (!up) {
            *error = "the upstream " + kind +
                     " port did not open: " + QString::fromUtf8(m_process.readAll());
            return false;
        }
    }
    return true;
}

void UpstreamServers::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QByteArray UpstreamServers::node(const QString &name, const QString &kind) const
{
    QByteArray entry = "{name: \"" + name.toUtf8() + "\", type: " + kind.toUtf8() +
                       ", server: 127.0.0.1, port: " + QByteArray::number(m_ports.value(kind));
    if (kind == QLatin1String("ss"))
        entry += ", cipher: aes-128-gcm, password: " + QByteArray(password);
    else if (kind == QLatin1String("vmess"))
        entry += ", uuid: " + QByteArray(uuid) + ", alterId: 0, cipher: auto";
    else if (kind == QLatin1String("trojan"))
        entry +=
            ", password: " + QByteArray(password) + ", sni: upstream.test, skip-cert-verify: true";
    else
        entry += ", username: tester, password: " + QByteArray(password);
    return entry + '}';
}

int UpstreamServers::connectionsThrough(const QString &kind, quint16 toPort) const
{
    QFile log(m_folder.filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray tag = "[" + kind.toUtf8() + "-out]";
    const QByteArray destination = "tcp:127.0.0.1:" + QByteArray::number(toPort) + " ";
    int count = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (line.contains(tag) && (toPort == 0 || line.contains(destination)))
            ++count;
    return count;
}

} // namespace talv::test
