#include "mixed_server.h"

namespace talvcore {

MixedServer::MixedServer(ProxyConnection::Resolver resolver, QObject *parent)
    : QObject(parent), m_resolver(std::move(resolver))
{
    connect(&m_server, &QTcpServer::newConnection, this, &MixedServer::accept);
}

Result<> MixedServer::listen(quint16 port)
{
    if (m_server.isListening() && (port == 0 || port == m_server.serverPort()))
        return {};
    m_server.close();
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return Result<>::failure(QStringLiteral("the mixed port %1 cannot be opened: %2")
                                     .arg(port)
                                     .arg(m_server.errorString()));
    return {};
}

void MixedServer::close()
{
    m_server.close();
    closeConnections();
}

void MixedServer::closeConnections()
{
    const QList<ProxyConnection *> open = m_connections;
    for (ProxyConnection *connection : open)
        connection->abort();
    m_relay.closeAll();
}

void MixedServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *connection = new ProxyConnection(socket, m_resolver, &counters, &m_relay, this);
        m_connections.append(connection);
        connect(connection, &ProxyConnection::finished, this, [this, connection] {
            m_connections.removeOne(connection);
            connection->deleteLater();
        });
    }
}

} // namespace talvcore
