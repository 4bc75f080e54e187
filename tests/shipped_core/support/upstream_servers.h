#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace talv::test {

// The engine itself (v2ray) as the upstream servers of the nodes, on 127.0.0.1: one inbound per
// node kind ("ss", "vmess", "trojan" with a throw-away certificate, "socks5", "http"), each
// leaving through an outbound of its own, so that the access log names the kind a connection came
// through ("[trojan-out]").
class UpstreamServers final
{
public:
    static constexpr const char *password = "upstream-secret";
    static constexpr const char *uuid = "6b1c5e2a-3f0d-4c8e-9a57-2d41b8e9f0c3";
    static const QStringList &kinds();

    UpstreamServers();
    ~UpstreamServers();

    // Starts the engine and waits until every port accepts; false with `error` set otherwise.
    bool start(QString *error);
    void stop();

    [[nodiscard]] quint16 port(const QString &kind) const { return m_ports.value(kind); }
    // The profile's entry of a node named `name` of `kind` on this server (one YAML flow map).
    [[nodiscard]] QByteArray node(const QString &name, const QString &kind) const;
    // The number of connections the access log shows through `kind` (to 127.0.0.1:`toPort` only,
    // when given).
    [[nodiscard]] int connectionsThrough(const QString &kind, quint16 toPort = 0) const;

private:
    QTemporaryDir m_folder;
    QHash<QString, quint16> m_ports;
    QProcess m_process;
};

} // namespace talv::test
