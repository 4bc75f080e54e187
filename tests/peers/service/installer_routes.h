#pragma once

#include "peer_types.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>

class QObject;
class QTcpSocket;

// Installer downloads. A test scripts the answer of a path with POST /_peer/installer:
//
//   {
//     "path": "/dl/TALVERO_v2-0-0.exe",  the path served (the query is ignored)
//     "file": "/abs/installer.exe",       the body: the bytes of this file (read when scripted)
//     "size": n,                          or n bytes of a fixed pattern
//     "kind": "good"                      whole body with its Content-Length (the default)
//           | "truncated"                 announces the whole length, sends the first half and
//                                         closes the connection
//           | "slow"                      ten pieces, "piece_ms" apart (default 40), with length
//           | "no_length"                 chunked in ten pieces, "piece_ms" apart: no length
//     "status": 200                       default 200
//   }
//
// Each request is in the peer's journal with the headers it carried.
class InstallerRoutes final
{
public:
    PeerAnswer control(const QJsonObject &script);
    // Answers the request when its path is scripted; false when it is not.
    bool serve(const PeerRequest &request, QTcpSocket *socket, QObject *timerContext);
    void reset() { m_routes.clear(); }

private:
    enum class Kind { good, truncated, slow, noLength };
    struct Route
    {
        Kind kind = Kind::good;
        int status = 200;
        int pieceMs = 40;
        QByteArray body;
    };

    QHash<QString, Route> m_routes;
};
