#pragma once

#include "peer_types.h"

#include <QObject>
#include <QProcess>

#include <optional>

// The HTTP side of the helper service: it really runs the program it is asked to start.
//   GET  /ping   200, the handshake text (plain text)
//   POST /start  {"path", "arg"}: ends a core it runs, starts `path` with `arg` as its one
//                argument; 200 with an empty answer (400 when the body lacks them)
//   POST /stop   ends the core it runs; 200 with an empty answer
// Control: GET /_peer/helper gives {"handshake", "running", "pid", "starts", "stops",
// "last_path", "last_arg"}; POST /_peer/helper {"handshake": "..."} changes the handshake text.
// Scripted routes and faults of the peer apply to these paths as to any other.
class HelperRoutes final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *defaultHandshake = "5273918";

    explicit HelperRoutes(QObject *parent = nullptr);
    ~HelperRoutes() override;

    // The answer for a helper path; nullopt for any other request.
    std::optional<PeerAnswer> answer(const PeerRequest &request);
    PeerAnswer control(const PeerRequest &request);
    void reset();

private:
    void stopCore();

    QByteArray m_handshake = defaultHandshake;
    QProcess *m_core = nullptr;
    int m_starts = 0;
    int m_stops = 0;
    QString m_lastPath;
    QString m_lastArg;
};
