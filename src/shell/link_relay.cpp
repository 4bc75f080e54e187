#include "shell/link_relay.h"
#include "shell/log_category.h"

#include "base/timings.h"
#include "platform/local_peer.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace talv {

namespace {

// How long a second client waits before it asks a running client that does not listen yet again.
constexpr int retryDelayMs = 50;

const QByteArray tookAnswer = QByteArrayLiteral("ok");
const QByteArray refusedAnswer = QByteArrayLiteral("refused");

bool peerIsThisUser(const QLocalSocket *socket)
{
    return LocalPeer::isCurrentUser(socket->socketDescriptor()) == true;
}

} // namespace

LinkRelay::LinkRelay(const QString &lockFile, QObject *parent) : QObject(parent)
{
    // The private runtime folder (only the user may enter it): nobody else can take the name
    // before the client does.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        qCWarning(shellLog).noquote() << "[App] the system names no private runtime folder: "
                                         "links cannot be handed between clients";
        return;
    }
    const QByteArray key = QFileInfo(lockFile).absoluteFilePath().toUtf8();
    m_serverName = QDir(folder).filePath(
        QStringLiteral("TalveroApp-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24)));
}

LinkRelay::~LinkRelay() = default;

bool LinkRelay::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    if (m_serverName.isEmpty())
        return false;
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
        if (!peerIsThisUser(socket)) {
            qCWarning(shellLog).noquote()
                << "[App] a connection of another user to the link socket was refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that sends no whole line in time is cut off: its connection holds a descriptor.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            qCDebug(shellLog).noquote() << "[App] an idle link connection was closed";
            socket->abort();
            socket->deleteLater();
        });
        idle->start(timings().linkRelayIdle);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void LinkRelay::read(QLocalSocket *socket)
{
    // The line ends at most one byte past the longest link.
    const qsizetype end = socket->peek(maxLinkBytes + 1).indexOf('\n');
    if (end < 0) {
        if (socket->bytesAvailable() > maxLinkBytes) {
            qCWarning(shellLog).noquote()
                << "[App] a link longer than" << maxLinkBytes << "bytes was refused";
            answer(socket, false);
        }
        return;
    }
    const QString link = QString::fromUtf8(socket->read(end + 1)).trimmed();
    answer(socket, true);
    emit activationRequested();
    if (!link.isEmpty())
        emit linkReceived(link);
}

void LinkRelay::answer(QLocalSocket *socket, bool took)
{
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write((took ? tookAnswer : refusedAnswer) + '\n');
    // Written before the connection closes.
    socket->disconnectFromServer();
}

void LinkRelay::send(const QString &link, int timeoutMs, std::function<void(bool)> done)
{
    QByteArray line = link.toUtf8();
    line.replace('\n', ' ');
    line.replace('\r', ' ');
    if (line.size() > maxLinkBytes || m_serverName.isEmpty()) {
        if (!m_serverName.isEmpty())
            qCWarning(shellLog).noquote() << "[App] the link is longer than" << maxLinkBytes
                                          << "bytes: it cannot be handed to the running client";
        QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    auto *socket = new QLocalSocket(this);
    auto finished = std::make_shared<bool>(false);
    const auto finish = [socket, finished, done](bool ok) {
        if (*finished)
            return;
        *finished = true;
        socket->abort();
        socket->deleteLater();
        done(ok);
    };
    // The running client's answer, once it is there whole.
    const auto readAnswer = [socket, finish] {
        if (socket->canReadLine())
            finish(socket->readLine().trimmed() == tookAnswer);
    };
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [finish] { finish(false); });
    timer->start(timeoutMs);
    connect(socket, &QLocalSocket::connected, socket, [socket, line, finish] {
        if (!peerIsThisUser(socket)) {
            qCWarning(shellLog).noquote()
                << "[App] the link socket belongs to another user: nothing was handed to it";
            finish(false);
            return;
        }
        socket->write(line + '\n');
    });
    connect(socket, &QLocalSocket::readyRead, socket, readAnswer);
    connect(socket, &QLocalSocket::disconnected, socket, [readAnswer, finish] {
        readAnswer();
        finish(false);
    });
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
