#pragma once

#include "peer_types.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class QObject;
class QTcpSocket;

// Subscription downloads. A test scripts the answer of a path with POST /_peer/subscription:
//
//   {
//     "path": "/sub/a",                 the path served (any path; the query is ignored)
//     "preset": "good" | "bad_yaml" | "error_page"
//                                       a ready body: a small proxy-core configuration, text
//                                       that is not one, or an HTML error page (status 502)
//     "body": "...",                    the body as text (wins over the preset's)
//     "body_hex": "e4b8",               the body as bytes (wins over "body")
//     "repeat": n,                      the body n times over (large answers)
//     "status": 200,                    default 200 (502 for the error page)
//     "content_type": "text/plain",     default "text/plain; charset=utf-8"
//     "headers": [["name", "value"]...] extra headers in this order; a name may repeat
//     "delay_ms": n,                    the answer's head is written n ms after the request
//     "dribble_ms": n,                  the body goes in ten pieces, n ms apart
//     "chunked": true                   chunked transfer: no Content-Length
//     "stream_bytes": n                 a body of n bytes of comment lines (wins over the others),
//                                       made as the socket drains: at most 64 KiB wait unsent
//   }
//
// POST /_peer/subscription/sent {"path"} answers {"sent": n}: the body bytes of the last answer
// of that path handed to the connection so far (a streamed body stops where the reader stops).
//
// A path is served until it is scripted again or the peer is reset. Every request is in the
// peer's journal with its headers (the client's User-Agent among them).
class SubscriptionRoutes final
{
public:
    // Stores the script of one path; the control call's answer.
    PeerAnswer control(const QJsonObject &script);
    // How much of the body of the path's last answer went out.
    PeerAnswer sent(const QJsonObject &query) const;
    // Answers the request when its path is scripted; false when it is not.
    bool serve(const PeerRequest &request, QTcpSocket *socket, QObject *timerContext);
    void reset() { m_routes.clear(); }

private:
    struct Route
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;
        int dribbleMs = 0;
        bool chunked = false;
        qint64 streamBytes = 0;
        // Body bytes of the last answer handed to the socket; shared by the copies of the route.
        std::shared_ptr<qint64> sent = std::make_shared<qint64>(0);
    };

    static void stream(QPointer<QTcpSocket> socket, const Route &route);

    static void write(QPointer<QTcpSocket> socket, const Route &route, QObject *timerContext);

    QHash<QString, Route> m_routes;
};
