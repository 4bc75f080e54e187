/*
 * Keeps a table of scripted downloads by path and plays them over the raw socket, so that a client
 * can be shown a whole, cut short, slow or length-less body. control checks a script and stores it
 * with its bytes; serve looks up the request's path, writes the head and sends the body in the
 * stored manner. The two timed kinds carry on from a timer after serve has returned true, so they
 * hold their own pieces and watch whether the socket still exists.
 */
#include "installer_routes.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

PeerAnswer failure(const QString &why)
{
    return PeerAnswer::json(
        QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}}, 400);
}

// The letters run from A to Z and start again, so a size of 28 ends in "AB" and a lost or shifted
// part shows up in a comparison.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('A' + i % 26);
    return bytes;
}

} // namespace

PeerAnswer InstallerRoutes::control(const QJsonObject &script)
{
    const QString path = script.value(QStringLiteral("path")).toString();
    if (!path.startsWith(QLatin1Char('/')))
        return failure(QStringLiteral("no path"));
    Route route;
    if (script.contains(QStringLiteral("file"))) {
        QFile file(script.value(QStringLiteral("file")).toString());
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("cannot read the file"));
        route.body = file.readAll();
    } else {
        route.body = pattern(script.value(QStringLiteral("size")).toInt(4096));
    }
    const QString kind = script.value(QStringLiteral("kind")).toString(QStringLiteral("good"));
    if (kind == QLatin1String("good"))
        route.kind = Kind::good;
    else if (kind == QLatin1String("truncated"))
        route.kind = Kind::truncated;
    else if (kind == QLatin1String("slow"))
        route.kind = Kind::slow;
    else if (kind == QLatin1String("no_length"))
        route.kind = Kind::noLength;
    else
        return failure(QStringLiteral("unknown kind"));
    route.status = script.value(QStringLiteral("status")).toInt(200);
    route.pieceMs = script.value(QStringLiteral("piece_ms")).toInt(40);
    // Scripting a path again replaces its earlier answer; a script that failed a check above
    // leaves the table as it was.
    m_routes.insert(path, route);
    return PeerAnswer::json(
        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("bytes"), route.body.size()}});
}

bool InstallerRoutes::serve(const PeerRequest &request, QTcpSocket *socket, QObject *timerContext)
{
    const auto found = m_routes.constFind(request.path);
    if (found == m_routes.constEnd())
        return false;
    const Route route = *found;
    QPointer<QTcpSocket> target(socket);

    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) +
                      (route.status == 200 ? " OK\r\n" : " Status\r\n");
    head += "Content-Type: application/octet-stream\r\n";
    const bool chunked = route.kind == Kind::noLength;
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n\r\n";

    if (route.kind == Kind::good) {
        target->write(head + route.body);
        return true;
    }
    if (route.kind == Kind::truncated) {
        // Half is rounded down: a 5-byte body announces 5 bytes and sends 2 before the close.
        target->write(head + route.body.left(route.body.size() / 2));
        target->flush();
        target->disconnectFromHost();
        return true;
    }

    target->write(head);
    // Rounded up, which gives at most ten pieces: 4096 bytes make nine of 410 and one of 406,
    // while 25 bytes make eight of 3 and one of 1.
    const qsizetype step = std::max<qsizetype>(1, (route.body.size() + 9) / 10);
    auto pieces = std::make_shared<QList<QByteArray>>();
    for (qsizetype at = 0; at < route.body.size(); at += step)
        pieces->append(route.body.mid(at, step));
    const int gap = route.pieceMs;
    // The function holds a pointer to itself, which keeps it alive between timer shots once serve
    // has returned.
    auto next = std::make_shared<std::function<void()>>();
    *next = [target, pieces, chunked, gap, next, timerContext] {
        if (!target || pieces->isEmpty()) {
            // The chunked end mark goes out one gap after the last piece.
            if (target && chunked)
                target->write("0\r\n\r\n");
            *next = nullptr; // breaks the cycle
            return;
        }
        const QByteArray piece = pieces->takeFirst();
        target->write(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n"
                              : piece);
        QTimer::singleShot(gap, Qt::PreciseTimer, timerContext, [next] {
            if (*next)
                (*next)();
        });
    };
    (*next)();
    return true;
}
