#include "shell/link_relay.h"
#include "shell/log_category.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace talv {

namespace {

// How long a second client waits before it asks a running client that does not listen yet again.
constexpr int retryDelayMs = 50;

} // namespace

LinkRelay::LinkRelay(const QString &lockFile, QObject *parent) : QObject(parent)
{
    const QByteArray key = QFileInfo(lockFile).absoluteFilePath().toUtf8();
    m_serverName = QStringLiteral("TalveroApp-") +
                   QString::fromLatin1(
                       QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

LinkRelay::~LinkRelay() = default;

bool LinkRelay::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder listens, so a socket of this name is one a dead client left.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qCWarning(shellLog).noquote()
            << "[App] links from other clients cannot be received:" << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LinkRelay::accept);
    return true;
}

bool LinkRelay::isListening() const
{
    return m_server && m_server->isListening();
}

void LinkRelay::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxLinkBytes)
                    socket->abort();
                return;
            }
            const QString link = QString::fromUtf8(socket->readLine(maxLinkBytes + 1)).trimmed();
            socket->disconnectFromServer();
            if (!link.isEmpty())
                emit linkReceived(link);
        });
    }
}

void LinkRelay::send(const QString &link, int timeoutMs, std::function<void(bool)> done)
{
    auto *socket = new QLocalSocket(this);
    auto finished = std::make_shared<bool>(false);
    const auto finish = [socket, finished, done](bool ok) {
        if (*finished)
            return;
        *finished = true;
        socket->deleteLater();
        done(ok);
    };
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [finish] { finish(false); });
    timer->start(timeoutMs);
    connect(socket, &QLocalSocket::connected, socket, [socket, link] {
        QByteArray line = link.toUtf8();
        line.replace('\n', ' ');
        socket->write(line + '\n');
    });
    // The running client closes the connection once it has read the line.
    connect(socket, &QLocalSocket::disconnected, socket,
            [socket, finish] { finish(socket->bytesToWrite() == 0); });
    connect(socket, &QLocalSocket::errorOccurred, socket,
            [this, socket, finish](QLocalSocket::LocalSocketError error) {
                if (error == QLocalSocket::PeerClosedError)
                    return;
                if (error == QLocalSocket::ServerNotFoundError ||
                    error == QLocalSocket::ConnectionRefusedError) {
                    QTimer::singleShot(retryDelayMs, socket,
                                       [this, socket] { socket->connectToServer(m_serverName); });
                    return;
                }
                qCWarning(shellLog).noquote()
                    << "[App] the running client cannot be reached:" << socket->errorString();
                finish(false);
            });
    socket->connectToServer(m_serverName);
}

} // namespace talv
