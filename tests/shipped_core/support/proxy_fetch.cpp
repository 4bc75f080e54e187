#include "proxy_fetch.h"

namespace talv::test {

namespace {

constexpr int waitMs = 8000;

bool readExactly(QTcpSocket &socket, qsizetype size, QByteArray *out)
{
    while (out->size() < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(waitMs))
            return false;
        out->append(socket.read(size - out->size()));
    }
    return true;
}

// The bytes up to and including "\r\n\r\n".
bool readHead(QTcpSocket &socket, QByteArray *out)
{
    while (!out->contains("\r\n\r\n")) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(waitMs))
            return false;
        out->append(socket.read(1));
    }
    return true;
}

QByteArray readToEnd(QTcpSocket &socket)
{
    QByteArray all;
    for (;;) {
        all.append(socket.readAll());
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(waitMs))
            break;
    }
    all.append(socket.readAll());
    return all;
}

} // namespace

const char *ProxyFetch::name(Entry entry)
{
    switch (entry) {
    case Entry::httpProxy:
        return "HTTP";
    case Entry::httpConnect:
        return "CONNECT";
    case Entry::socks5:
        return "SOCKS5";
    }
    return "?";
}

std::unique_ptr<QTcpSocket> ProxyFetch::openTunnel(quint16 mixedPort, const QString &host,
                                                   quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), mixedPort);
    if (!socket->waitForConnected(waitMs))
        return nullptr;
    const QByteArray authority = host.toUtf8() + ':' + QByteArray::number(port);
    socket->write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
    QByteArray head;
    if (!readHead(*socket, &head) || !head.startsWith("HTTP/1.1 200"))
        return nullptr;
    return socket;
}

ProxyFetch::Result ProxyFetch::fetch(Entry entry, quint16 mixedPort, const QString &host,
                                     quint16 port, const QByteArray &path, const QByteArray &body)
{
    Result result;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), mixedPort);
    if (!socket.waitForConnected(waitMs)) {
        result.error = "no connection to the mixed port";
        return result;
    }
    const QByteArray authority = host.toUtf8() + ':' + QByteArray::number(port);
    const QByteArray method = body.isEmpty() ? "GET" : "POST";
    const QByteArray headers = "Host: " + authority +
                               "\r\nContent-Length: " + QByteArray::number(body.size()) +
                               "\r\n\r\n";
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n" + headers + body;
    if (entry == Entry::httpProxy) {
        request = method + " http://" + authority + path + " HTTP/1.1\r\n" + headers + body;
    } else if (entry == Entry::httpConnect) {
        socket.write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
        QByteArray head;
        if (!readHead(socket, &head)) {
            result.error = "no answer to CONNECT";
            return result;
        }
        if (!head.startsWith("HTTP/1.1 200")) {
            result.status = head.mid(9, 3).toInt();
            result.error = "CONNECT refused: " + head.left(head.indexOf('\r'));
            return result;
        }
    } else {
        socket.write(QByteArray("\x05\x01\x00", 3));
        QByteArray greeting;
        if (!readExactly(socket, 2, &greeting) || greeting != QByteArray("\x05\x00", 2)) {
            result.error = "SOCKS5 greeting failed";
            return result;
        }
        const QByteArray name = host.toUtf8();
        socket.write(QByteArray("\x05\x01\x00\x03", 4) + char(name.size()) + name +
                     char(port >> 8) + char(port & 0xff));
        QByteArray reply;
        if (!readExactly(socket, 10, &reply)) {
            result.error = "no SOCKS5 reply";
            return result;
        }
        if (reply.at(1) != 0) {
            result.status = -int(quint8(reply.at(1)));
            result.error = "SOCKS5 refused with " + QByteArray::number(quint8(reply.at(1)));
            return result;
        }
    }
    socket.write(request);
    if (entry != Entry::httpProxy)
        result.sent = request.size();
    const QByteArray answer = readToEnd(socket);
    if (entry != Entry::httpProxy)
        result.received = answer.size();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    result.status = answer.mid(9, 3).toInt();
    if (headEnd < 0) {
        result.error = "no whole answer: " + answer.left(80);
        return result;
    }
    result.body = answer.mid(headEnd + 4);
    result.ok = true;
    return result;
}

} // namespace talv::test
