#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QTcpSocket>

namespace talvcore {

// The connection to the client: one JSON request a line in, one JSON reply a line out, and
// pushed `message` lines.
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

    QTcpSocket m_socket;
    QByteArray m_input;
};

} // namespace talvcore
