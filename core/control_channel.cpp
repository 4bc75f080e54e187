#include "control_channel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace talvcore {

ControlChannel::ControlChannel(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &ControlChannel::readLines);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ControlChannel::closed);
}

bool ControlChannel::open(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(5000);
}

void ControlChannel::reply(const QString &method, const QString &id, const QJsonValue &data)
{
    QJsonObject line{{QStringLiteral("method"), method}, {QStringLiteral("data"), data}};
    if (!id.isEmpty())
        line.insert(QStringLiteral("id"), id);
    m_socket.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void ControlChannel::push(const QString &type, const QJsonValue &data)
{
    const QJsonObject message{{QStringLiteral("type"), type}, {QStringLiteral("data"), data}};
    reply(QStringLiteral("message"), {},
          QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ControlChannel::flush()
{
    while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(500)) {
    }
}

void ControlChannel::readLines()
{
    // A long line (a whole profile) comes in many reads: each is searched once for its end.
    qsizetype from = m_input.size();
    m_input.append(m_socket.readAll());
    qsizetype end;
    while ((end = m_input.indexOf('\n', from)) >= 0) {
        const QByteArray line = m_input.left(end).trimmed();
        m_input.remove(0, end + 1);
        from = 0;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString method = object.value(QStringLiteral("method")).toString();
        if (method.isEmpty())
            continue;
        emit request(method, object.value(QStringLiteral("id")).toString(),
                     object.value(QStringLiteral("data")));
    }
}

} // namespace talvcore
