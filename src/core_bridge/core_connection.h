#pragma once

#include "core_bridge/line_reader.h"

#include <QObject>

class QTcpSocket;

namespace talv {

// One connection of the core: writes request lines, reads whole reply lines. After
// `closeOrderly` nothing more is written (what was written still goes out, then our direction is
// ended) while the core's lines are still read until the core ends its side.
class CoreConnection final : public QObject
{
    Q_OBJECT

public:
    // Takes over `socket`.
    CoreConnection(QTcpSocket *socket, qsizetype maxLineBytes, QObject *parent);

    // Writes one line (terminator included); false when the connection can no longer send.
    bool write(const QByteArray &line);
    void closeOrderly();

    [[nodiscard]] bool hasEnded() const { return m_ended; }

signals:
    void lineReceived(const QString &line);
    // The core ended its side; every line it sent has been delivered.
    void ended();

private:
    void readAvailable();
    void endInput();
    void halfCloseWhenFlushed();

    QTcpSocket *m_socket;
    LineReader m_reader;
    bool m_closing = false;
    bool m_halfClosed = false;
    bool m_ended = false;
};

} // namespace talv
