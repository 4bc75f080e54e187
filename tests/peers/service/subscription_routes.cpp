#include "subscription_routes.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QByteArray goodYaml = R"(mixed-port: 7890
mode: rule
proxies:
  - name: "香港 01"
    type: ss
    server: 127.0.0.1
    port: 8388
    cipher: aes-128-gcm
    password: peer
proxy-groups:
  - name: "节点选择"
    type: select
    proxies:
      - "香港 01"
rules:
  - MATCH,节点选择
)";

const QByteArray badYaml = "proxies: [unclosed\n  - {name: \"x\"\n\t: :\n";

const QByteArray errorPage = "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                             "<body><h1>502 Bad Gateway</h1></body></html>\n";

QByteArray statusLine(int status)
{
    QByteArray reason = "Status";
    switch (status) {
    case 200:
        reason = "OK";
        break;
    case 204:
        reason = "No Content";
        break;
    case 302:
        reason = "Found";
        break;
    case 403:
        reason = "Forbidden";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 500:
        reason = "Internal Server Error";
        break;
    case 502:
        reason = "Bad Gateway";
        break;
    case 503:
        reason = "Service Unavailable";
        break;
    default:
        break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

} // namespace

PeerAnswer SubscriptionRoutes::control(const QJsonObject &script)
{
    const QString path = script.value(QStringLiteral("path")).toString();
    if (!path.startsWith(QLatin1Char('/')))
        return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), false},
                                            {QStringLiteral("error"), QStringLiteral("no path")}},
                                400);
    Route route;
    const QString preset = script.value(QStringLiteral("preset")).toString();
    if (preset == QLatin1String("good")) {
        route.body = goodYaml;
    } else if (preset == QLatin1String("bad_yaml")) {
        route.body = badYaml;
    } else if (preset == QLatin1String("error_page")) {
        route.body = errorPage;
        route.status = 502;
        route.contentType = "text/html";
    }
    if (script.contains(QStringLiteral("body")))
        route.body = script.value(QStringLiteral("body")).toString().toUtf8();
    if (script.contains(QStringLiteral("body_hex")))
        route.body =
            QByteArray::fromHex(script.value(QStringLiteral("body_hex")).toString().toLatin1());
    const int repeat = script.value(QStringLiteral("repeat")).toInt(1);
    if (repeat > 1)
        route.body = route.body.repeated(repeat);
    route.status = script.value(QStringLiteral("status")).toInt(route.status);
    if (script.contains(QStringLiteral("content_type")))
        route.contentType = script.value(QStringLiteral("content_type")).toString().toLatin1();
    for (const QJsonValue &pair : script.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray items = pair.toArray();
        route.headers.append({items.at(0).toString().toLatin1(), items.at(1).toString().toUtf8()});
    }
    route.delayMs = script.value(QStringLiteral("delay_ms")).toInt();
    route.dribbleMs = script.value(QStringLiteral("dribble_ms")).toInt();
    route.chunked = script.value(QStringLiteral("chunked")).toBool();
    route.streamBytes = qint64(script.value(QStringLiteral("stream_bytes")).toDouble());
    m_routes.insert(path, route);
    return PeerAnswer::json(
        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("bytes"), route.body.size()}});
}

PeerAnswer SubscriptionRoutes::sent(const QJsonObject &query) const
{
    const auto found = m_routes.constFind(query.value(QStringLiteral("path")).toString());
    if (found == m_routes.constEnd())
        return PeerAnswer::json(QJsonObject{{QStringLiteral("ok"), false}}, 404);
    return PeerAnswer::json(
        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("sent"), double(*found->sent)}});
}

bool SubscriptionRoutes::serve(const PeerRequest &request, QTcpSocket *socket,
                               QObject *timerContext)
{
    const auto found = m_routes.constFind(request.path);
    if (found == m_routes.constEnd())
        return false;
    const Route route = *found;
    QPointer<QTcpSocket> target(socket);
    if (route.delayMs > 0) {
        QTimer::singleShot(route.delayMs, Qt::PreciseTimer, timerContext,
                           [target, route, timerContext] { write(target, route, timerContext); });
    } else {
        write(target, route, timerContext);
    }
    return true;
}

void SubscriptionRoutes::write(QPointer<QTcpSocket> socket, const Route &route,
                               QObject *timerContext)
{
    if (!socket)
        return;
    QByteArray head = statusLine(route.status);
    head += "Content-Type: " + route.contentType + "\r\n";
    for (const auto &[name, value] : route.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: keep-alive\r\n";
    const qint64 length = route.streamBytes > 0 ? route.streamBytes : route.body.size();
    if (route.chunked)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    socket->write(head);
    *route.sent = 0;
    if (route.streamBytes > 0) {
        stream(socket, route);
        return;
    }
    *route.sent = route.body.size();

    const qsizetype size = route.body.size();
    const qsizetype pieceCount = route.dribbleMs > 0 ? 10 : 1;
    const qsizetype step = std::max<qsizetype>(1, (size + pieceCount - 1) / pieceCount);
    auto pieces = std::make_shared<QList<QByteArray>>();
    for (qsizetype at = 0; at < size; at += step)
        pieces->append(route.body.mid(at, step));
    const bool chunked = route.chunked;
    const int gap = route.dribbleMs;
    auto next = std::make_shared<std::function<void()>>();
    *next = [socket, pieces, chunked, gap, next, timerContext] {
        if (!socket) {
            *next = nullptr;
            return;
        }
        if (pieces->isEmpty()) {
            if (chunked)
                socket->write("0\r\n\r\n");
            *next = nullptr; // breaks the cycle
            return;
        }
        const QByteArray piece = pieces->takeFirst();
        if (chunked)
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket->write(piece);
        if (gap > 0 && !pieces->isEmpty())
            QTimer::singleShot(gap, Qt::PreciseTimer, timerContext, [next] {
                if (*next)
                    (*next)();
            });
        else
            (*next)();
    };
    (*next)();
}

void SubscriptionRoutes::stream(QPointer<QTcpSocket> socket, const Route &route)
{
    constexpr qint64 pieceBytes = 64 * 1024;
    // Comment lines, so any prefix is still a harmless text.
    static const QByteArray line = QByteArray("# ").append(QByteArray(61, 'x')).append('\n');
    static const QByteArray piece = line.repeated(int(pieceBytes / line.size()));
    const std::shared_ptr<qint64> sent = route.sent;
    const qint64 total = route.streamBytes;
    const bool chunked = route.chunked;
    auto fill = std::make_shared<std::function<void()>>();
    *fill = [socket, sent, total, chunked] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (*sent < total && socket->bytesToWrite() < pieceBytes) {
            const QByteArray bytes = piece.left(int(std::min<qint64>(piece.size(), total - *sent)));
            if (chunked)
                socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
            else
                socket->write(bytes);
            *sent += bytes.size();
            if (*sent == total && chunked)
                socket->write("0\r\n\r\n");
        }
    };
    QObject::connect(socket.data(), &QTcpSocket::bytesWritten, socket.data(),
                     [fill](qint64) { (*fill)(); });
    (*fill)();
}
