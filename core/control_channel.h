#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QThreadPool>

namespace talvcore {

// The connection to the client: one JSON request a line in, one JSON reply a line out, and
// pushed `message` lines. Requests come out in the order they came in; a long line (a whole
// profile) is decoded on a thread of its own, so that the event loop goes on meanwhile.
class ControlChannel final : public QObject
{
    Q_OBJECT
public:
    explicit ControlChannel(QObject *parent = nullptr);

    bool open(quint16 port);
    // One reply line {"method", "data", "id"}; an empty id is left out.
    void reply(const QString &method, const QString &id, const QJsonValue &data);
    // A pushed message: the JSON text of {"type", "data"} as the data of a `message` line.
    void push(const QString &type, const QJsonValue &data);
    // Waits briefly until what was written has left.
    void flush();

signals:
    void request(const QString &method, const QString &id, const QJsonValue &data);
    void closed();

private:
    void readLines();
    // Handles the lines that wait, in order, until one goes to be decoded elsewhere.
    void takeLines();
    void emitRequest(const QByteArray &line);

    QTcpSocket m_socket;
    QByteArray m_input;
    QList<QByteArray> m_lines; // whole lines not yet handled
    bool m_decoding = false;   // a long line is being decoded: the lines after it wait
    // Last: its end waits for a decoding under way, while the rest is still there.
    QThreadPool m_decoder;
};

} // namespace talvcore
