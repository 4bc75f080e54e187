#include "core_bridge/core_connection.h"

#include "platform/socket_half_close.h"

#include <QDebug>
#include <QPointer>
#include <QTcpSocket>

namespace talv {

CoreConnection::CoreConnection(QTcpSocket *socket, qsizetype maxLineBytes, QObject *parent)
    : QObject(parent), m_socket(socket), m_reader(maxLineBytes)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &CoreConnection::readAvailable);
    connect(m_socket, &QTcpSocket::readChannelFinished, this, &CoreConnection::endInput);
    connect(m_socket, &QTcpSocket::disconnected, this, &CoreConnection::endInput);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_closing)
            halfCloseWhenFlushed();
    });
    // Bytes that came with the connection itself.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &CoreConnection::readAvailable, Qt::QueuedConnection);
}

bool CoreConnection::write(const QByteArray &line)
{
    if (m_closing || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket->write(line) == line.size();
}

void CoreConnection::closeOrderly()
{
    if (m_closing)
        return;
    m_closing = true;
    halfCloseWhenFlushed();
}

void CoreConnection::halfCloseWhenFlushed()
{
    if (m_halfClosed || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_socket->bytesToWrite() > 0) {
        m_socket->flush();
        if (m_socket->bytesToWrite() > 0)
            return; // again on bytesWritten
    }
    m_halfClosed = true;
    if (!halfCloseSocket(m_socket->socketDescriptor()))
        m_socket->disconnectFromHost();
}

void CoreConnection::readAvailable()
{
    // A receiver may reset the connection (and so schedule this object's deletion) while lines
    // are delivered; the rest of the read is still delivered, this object lives until the
    // event loop deletes it.
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    const QPointer<CoreConnection> self(this);
    for (const QString &line : m_reader.feed(bytes)) {
        emit lineReceived(line);
        if (!self)
            return;
    }
}

void CoreConnection::endInput()
{
    if (m_ended)
        return;
    readAvailable();
    m_ended = true;
    const QPointer<CoreConnection> self(this);
    for (const QString &line : m_reader.finish()) {
        emit lineReceived(line);
        if (!self)
            return;
    }
    emit ended();
}

} // namespace talv
