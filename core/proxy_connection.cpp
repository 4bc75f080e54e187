#include "proxy_connection.h"

#include "result.h"

#include "splice_relay.h"

#include <QHostAddress>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace talvcore {

namespace {

constexpr qint64 bufferLimit = 256 * 1024;
constexpr qsizetype headLimit = 64 * 1024;

QByteArray socksAddress(const QString &host, quint16 port)
{
    QByteArray out;
    const QHostAddress address(host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        out.append(char(1));
        const quint32 ip = address.toIPv4Address();
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((ip >> shift) & 0xff));
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        out.append(char(4));
        const Q_IPV6ADDR ip = address.toIPv6Address();
        out.append(reinterpret_cast<const char *>(ip.c), 16);
    } else {
        const QByteArray name = host.toUtf8().left(255);
        out.append(char(3));
        out.append(char(name.size()));
        out.append(name);
    }
    out.append(char(port >> 8));
    out.append(char(port & 0xff));
    return out;
}

struct Authority
{
    QString host;
    quint16 port = 0;
};

// "host:port" or "[v6]:port".
Result<Authority> splitAuthority(const QByteArray &authority, quint16 fallback)
{
    const auto invalid = [] { return Result<Authority>::failure(QStringLiteral("bad address")); };
    QByteArray h = authority;
    QByteArray p;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return invalid();
        h = authority.mid(1, close - 1);
        if (authority.size() > close + 1) {
            if (authority.at(close + 1) != ':')
                return invalid();
            p = authority.mid(close + 2);
        }
    } else if (const qsizetype colon = authority.lastIndexOf(':'); colon >= 0) {
        h = authority.left(colon);
        p = authority.mid(colon + 1);
    }
    bool ok = true;
    const uint number = p.isEmpty() ? fallback : p.toUInt(&ok);
    if (h.isEmpty() || !ok || number == 0 || number > 65535)
        return invalid();
    return Authority{QString::fromUtf8(h), quint16(number)};
}

} // namespace

ProxyConnection::ProxyConnection(QTcpSocket *client, Resolver resolver, TrafficCounters *counters,
                                 SpliceRelay *relay, QObject *parent)
    : QObject(parent), m_client(client), m_resolver(std::move(resolver)), m_counters(counters),
      m_relay(relay)
{
    m_client->setParent(this);
    m_client->setReadBufferSize(bufferLimit);
    connect(m_client, &QTcpSocket::readyRead, this, &ProxyConnection::readClient);
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
        if (m_stage == Stage::piping)
            pump(m_upstream, m_client, &m_counters->down);
        else if (m_stage == Stage::handingOver)
            handOver();
    });
    connect(m_client, &QTcpSocket::disconnected, this, &ProxyConnection::sideClosed);
    // Bytes that came with the connection: read once the owner has connected to `finished`.
    QMetaObject::invokeMethod(this, &ProxyConnection::readClient, Qt::QueuedConnection);
}

ProxyConnection::~ProxyConnection() = default;

void ProxyConnection::abort()
{
    finish();
}

void ProxyConnection::readClient()
{
    if (m_stage == Stage::piping) {
        pump(m_client, m_upstream, &m_counters->up);
        return;
    }
    if (m_stage == Stage::done)
        return;
    // While the connection is routed or its upstream answers, what the client sends waits in the
    // socket's bounded buffer (and then in the system's), not here.
    if (m_stage != Stage::start && m_stage != Stage::socksRequest && m_stage != Stage::httpHead)
        return;
    m_input.append(m_client->readAll());
    if (m_stage == Stage::start && !m_input.isEmpty()) {
        if (quint8(m_input.at(0)) == 5) {
            if (m_input.size() < 2 || m_input.size() < 2 + quint8(m_input.at(1)))
                return;
            const QByteArray methods = m_input.mid(2, quint8(m_input.at(1)));
            m_input.remove(0, 2 + methods.size());
            m_socks = true;
            if (!methods.contains(char(0))) {
                m_client->write(QByteArray("\x05\xff", 2));
                m_client->disconnectFromHost();
                m_stage = Stage::done;
                return;
            }
            m_client->write(QByteArray("\x05\x00", 2));
            m_stage = Stage::socksRequest;
        } else {
            m_stage = Stage::httpHead;
        }
    }
    if (m_stage == Stage::socksRequest) {
        if (m_input.size() < 5)
            return;
        const quint8 command = quint8(m_input.at(1));
        const quint8 type = quint8(m_input.at(3));
        qsizetype length = 0;
        if (type == 1)
            length = 4 + 4 + 2;
        else if (type == 4)
            length = 4 + 16 + 2;
        else if (type == 3)
            length = 4 + 1 + quint8(m_input.at(4)) + 2;
        else
            return refuse(8, {});
        if (m_input.size() < length)
            return;
        const QByteArray request = m_input.left(length);
        m_input.remove(0, length);
        if (command != 1)
            return refuse(7, {});
        QString host;
        if (type == 1)
            host =
                QHostAddress(quint32(quint8(request[4])) << 24 | quint32(quint8(request[5])) << 16 |
                             quint32(quint8(request[6])) << 8 | quint32(quint8(request[7])))
                    .toString();
        else if (type == 4)
            host =
                QHostAddress(reinterpret_cast<const quint8 *>(request.constData() + 4)).toString();
        else
            host = QString::fromUtf8(request.mid(5, quint8(request.at(4))));
        const quint16 port =
            quint16(quint8(request[length - 2]) << 8 | quint8(request[length - 1]));
        return dial(host, port);
    }
    if (m_stage == Stage::httpHead) {
        const qsizetype end = m_input.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_input.size() > headLimit)
                refuse(0, "431 Request Header Fields Too Large");
            return;
        }
        const QList<QByteArray> lines = m_input.left(end).split('\n');
        m_input.remove(0, end + 4);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3)
            return refuse(0, "400 Bad Request");
        const QByteArray &method = first[0];
        if (method == "CONNECT") {
            m_connectMethod = true;
            const Result<Authority> authority = splitAuthority(first[1], 0);
            if (!authority)
                return refuse(0, "400 Bad Request");
            return dial(authority->host, authority->port);
        }
        const QByteArray &target = first[1];
        if (!target.toLower().startsWith("http://"))
            return refuse(0, "400 Bad Request");
        const qsizetype pathStart = target.indexOf('/', 7);
        const QByteArray authority = target.mid(7, pathStart < 0 ? -1 : pathStart - 7);
        const QByteArray path = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
        const Result<Authority> destination =
            splitAuthority(authority.mid(authority.lastIndexOf('@') + 1), 80);
        if (!destination)
            return refuse(0, "400 Bad Request");
        // One request per connection: the next one may go elsewhere.
        m_request = method + ' ' + path + ' ' + first[2] + "\r\n";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (line.isEmpty() || name == "proxy-connection" || name == "proxy-authorization" ||
                name == "connection" || name == "keep-alive")
                continue;
            m_request += line + "\r\n";
        }
        m_request += "Connection: close\r\n\r\n";
        return dial(destination->host, destination->port);
    }
}

void ProxyConnection::dial(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
    m_stage = Stage::routing;
    m_resolver(host, port, this, [this](ForwardTarget target) { forward(target); });
}

void ProxyConnection::forward(ForwardTarget target)
{
    if (m_stage != Stage::routing)
        return;
    if (target.kind == ForwardTarget::Kind::reject)
        return refuse(2, "403 Forbidden");
    m_target = target;
    m_upstream = new QTcpSocket(this);
    m_upstream->setReadBufferSize(bufferLimit);
    connect(m_upstream, &QTcpSocket::readyRead, this, &ProxyConnection::readUpstream);
    connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] {
        if (m_stage == Stage::piping)
            pump(m_client, m_upstream, &m_counters->up);
        else if (m_stage == Stage::handingOver)
            handOver();
    });
    connect(m_upstream, &QTcpSocket::disconnected, this, &ProxyConnection::sideClosed);
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
        if (m_stage != Stage::piping && m_stage != Stage::done)
            refuse(5, "502 Bad Gateway");
    });
    if (target.kind == ForwardTarget::Kind::direct) {
        connect(m_upstream, &QTcpSocket::connected, this, &ProxyConnection::established);
        m_upstream->connectToHost(m_host, m_port);
        return;
    }
    connect(m_upstream, &QTcpSocket::connected, this, [this] {
        // Greeting, credentials and request in one write: the answers are read in turn, which
        // saves the round trips between them.
        m_stage = Stage::upstreamGreeting;
        const QByteArray request = QByteArray("\x05\x01\x00", 3) + socksAddress(m_host, m_port);
        if (m_target.user.isEmpty())
            m_upstream->write(QByteArray("\x05\x01\x00", 3) + request);
        else
            m_upstream->write(QByteArray("\x05\x01\x02\x01", 4) + char(m_target.user.size()) +
                              m_target.user + char(m_target.password.size()) + m_target.password +
                              request);
    });
    m_upstream->connectToHost(QHostAddress::LocalHost, target.socksPort);
}

void ProxyConnection::readUpstream()
{
    if (m_stage == Stage::piping) {
        pump(m_upstream, m_client, &m_counters->down);
        return;
    }
    if (m_stage != Stage::upstreamGreeting && m_stage != Stage::upstreamAuth &&
        m_stage != Stage::upstreamReply)
        return;
    m_upInput.append(m_upstream->readAll());
    if (m_stage == Stage::upstreamGreeting) {
        if (m_upInput.size() < 2)
            return;
        const char method = m_target.user.isEmpty() ? 0 : 2;
        if (m_upInput.at(0) != 5 || m_upInput.at(1) != method)
            return refuse(1, "502 Bad Gateway");
        m_upInput.remove(0, 2);
        m_stage = method == 2 ? Stage::upstreamAuth : Stage::upstreamReply;
    }
    if (m_stage == Stage::upstreamAuth) {
        if (m_upInput.size() < 2)
            return;
        if (m_upInput.at(1) != 0)
            return refuse(1, "502 Bad Gateway");
        m_upInput.remove(0, 2);
        m_stage = Stage::upstreamReply;
    }
    if (m_upInput.size() < 5)
        return;
    const quint8 type = quint8(m_upInput.at(3));
    const qsizetype length = type == 1   ? 10
                             : type == 4 ? 22
                             : type == 3 ? 4 + 1 + quint8(m_upInput.at(4)) + 2
                                         : -1;
    if (length < 0)
        return refuse(1, "502 Bad Gateway");
    if (m_upInput.size() < length)
        return;
    if (m_upInput.at(1) != 0)
        return refuse(quint8(m_upInput.at(1)), "502 Bad Gateway");
    m_upInput.remove(0, length);
    established();
}

void ProxyConnection::established()
{
    if (m_socks)
        m_toClient = QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    else if (m_connectMethod)
        m_toClient = "HTTP/1.1 200 Connection established\r\n\r\n";
    else
        m_toUpstream = m_request;
    m_counters->up += quint64(m_input.size());
    m_toUpstream += std::exchange(m_input, {});
    m_counters->down += quint64(m_upInput.size());
    m_toClient += std::exchange(m_upInput, {});
    if (!m_relay)
        return pipeHere();
    m_stage = Stage::handingOver;
    handOver();
}

void ProxyConnection::pipeHere()
{
    m_stage = Stage::piping;
    m_client->write(std::exchange(m_toClient, {}));
    m_upstream->write(std::exchange(m_toUpstream, {}));
    pump(m_client, m_upstream, &m_counters->up);
    pump(m_upstream, m_client, &m_counters->down);
}

void ProxyConnection::handOver()
{
    // What the sockets still hold to write goes first; nothing more is read meanwhile.
    if (m_client->bytesToWrite() > 0 || m_upstream->bytesToWrite() > 0)
        return;
    if (m_client->state() != QAbstractSocket::ConnectedState ||
        m_upstream->state() != QAbstractSocket::ConnectedState)
        return pipeHere();
    // The relay gets descriptors of its own; the sockets here let go of theirs, which leaves the
    // connections open.
    const int client = ::fcntl(int(m_client->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    const int upstream = ::fcntl(int(m_upstream->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (client < 0 || upstream < 0) {
        for (const int fd : {client, upstream})
            if (fd >= 0)
                ::close(fd);
        return pipeHere();
    }
    const QByteArray fromClient = m_client->readAll();
    const QByteArray fromUpstream = m_upstream->readAll();
    m_counters->up += quint64(fromClient.size());
    m_counters->down += quint64(fromUpstream.size());
    m_client->disconnect(this);
    m_upstream->disconnect(this);
    m_client->abort();
    m_upstream->abort();
    m_stage = Stage::done;
    m_finished = true;
    m_relay->add(client, upstream, std::exchange(m_toClient, {}) + fromUpstream,
                 std::exchange(m_toUpstream, {}) + fromClient);
    emit finished();
}

void ProxyConnection::refuse(quint8 socksCode, const QByteArray &httpStatus)
{
    if (m_stage == Stage::done)
        return;
    m_stage = Stage::done;
    if (m_upstream)
        m_upstream->abort();
    if (m_socks && socksCode != 0)
        m_client->write(QByteArray("\x05", 1) + char(socksCode) +
                        QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
    else if (!m_socks && !httpStatus.isEmpty())
        m_client->write("HTTP/1.1 " + httpStatus +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    m_client->disconnectFromHost();
    if (m_client->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void ProxyConnection::pump(QTcpSocket *from, QTcpSocket *to, quint64 *counter)
{
    if (!from || !to)
        return;
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < bufferLimit &&
           to->state() == QAbstractSocket::ConnectedState) {
        const QByteArray chunk = from->read(64 * 1024);
        *counter += quint64(chunk.size());
        to->write(chunk);
    }
    // A side that ended and whose bytes have all passed ends the other side too.
    if (from->state() == QAbstractSocket::UnconnectedState && from->bytesAvailable() == 0 &&
        to->state() == QAbstractSocket::ConnectedState)
        to->disconnectFromHost();
}

void ProxyConnection::sideClosed()
{
    // A side that ends while the connection is handed over: what is owed is passed on here.
    if (m_stage == Stage::handingOver)
        pipeHere();
    if (m_stage != Stage::piping) {
        if (m_client->state() == QAbstractSocket::UnconnectedState || m_stage == Stage::done)
            finish();
        else
            refuse(5, "502 Bad Gateway");
        return;
    }
    pump(m_client, m_upstream, &m_counters->up);
    pump(m_upstream, m_client, &m_counters->down);
    if (m_client->state() == QAbstractSocket::UnconnectedState &&
        m_upstream->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void ProxyConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_stage = Stage::done;
    if (m_upstream)
        m_upstream->abort();
    m_client->abort();
    emit finished();
}

} // namespace talvcore
