#pragma once

#include "proxy_connection.h"
#include "result.h"
#include "splice_relay.h"

#include <QList>
#include <QObject>
#include <QTcpServer>

namespace talvcore {

// The mixed port on 127.0.0.1: HTTP and SOCKS5 on one port.
class MixedServer final : public QObject
{
    Q_OBJECT
public:
    MixedServer(ProxyConnection::Resolver resolver, QObject *parent = nullptr);

    // Listens on `port` (0: any free port); a listening server moves when the port differs. The
    // error names the port.
    Result<> listen(quint16 port);
    void close();
    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Ends every open connection.
    void closeConnections();
    [[nodiscard]] int connectionCount() const
    {
        return int(m_connections.size()) + m_relay.connectionCount();
    }

    // Bytes that passed, both ways, since the start or the last reset.
    [[nodiscard]] TrafficCounters traffic() const
    {
        return {counters.up + m_relay.up(), counters.down + m_relay.down()};
    }
    void resetTraffic()
    {
        counters = {};
        m_relay.resetCounters();
    }

private:
    void accept();

    TrafficCounters counters; // of connections before the relay carries them
    SpliceRelay m_relay;
    QTcpServer m_server;
    ProxyConnection::Resolver m_resolver;
    QList<ProxyConnection *> m_connections;
};

} // namespace talvcore
