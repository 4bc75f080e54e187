#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

namespace talvcore {

class SpliceRelay;

// Bytes that passed the mixed port, both ways.
struct TrafficCounters
{
    quint64 up = 0;
    quint64 down = 0;
};

// Where one connection goes: refused, straight to its destination, or through a SOCKS5 server on
// 127.0.0.1 (a node's inbound of the engine) that asks for the account given.
struct ForwardTarget
{
    enum class Kind { reject, direct, socks } kind = Kind::reject;
    quint16 socksPort = 0;
    QByteArray user;
    QByteArray password;
};

// One connection accepted on the mixed port: SOCKS5 (first byte 5) or HTTP (CONNECT, or a request
// with an absolute URL), forwarded as the route says, bytes counted where they pass.
class ProxyConnection final : public QObject
{
    Q_OBJECT
public:
    // Asks where host:port goes; the answer may come later, through `done`, while `context` lives.
    using Resolver = std::function<void(const QString &host, quint16 port, QObject *context,
                                        std::function<void(ForwardTarget)> done)>;

    // Once both sides are connected, the connection goes to `relay` (when given), which carries
    // it on; it is then finished here.
    ProxyConnection(QTcpSocket *client, Resolver resolver, TrafficCounters *counters,
                    SpliceRelay *relay, QObject *parent = nullptr);
    ~ProxyConnection() override;

    // Closes both sides at once.
    void abort();

signals:
    void finished();

private:
    enum class Stage {
        start,
        socksRequest,
        httpHead,
        routing,
        upstreamGreeting,
        upstreamAuth,
        upstreamReply,
        handingOver,
        piping,
        done
    };

    void readClient();
    void readUpstream();
    void dial(const QString &host, quint16 port);
    void forward(ForwardTarget target);
    void established();
    void refuse(quint8 socksCode, const QByteArray &httpStatus);
    void pump(QTcpSocket *from, QTcpSocket *to, quint64 *counter);
    void handOver();
    void pipeHere();
    void sideClosed();
    void finish();

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    Resolver m_resolver;
    TrafficCounters *m_counters;
    SpliceRelay *m_relay;
    Stage m_stage = Stage::start;
    bool m_socks = false;
    bool m_connectMethod = false;
    QByteArray m_input;      // client bytes not yet handled
    QByteArray m_request;    // the rewritten HTTP request head, sent once connected
    QByteArray m_upInput;    // upstream bytes during the SOCKS handshake
    QByteArray m_toClient;   // owed to the client once the connection is established
    QByteArray m_toUpstream; // owed to the upstream
    QString m_host;
    quint16 m_port = 0;
    ForwardTarget m_target;
    bool m_finished = false;
};

} // namespace talvcore
