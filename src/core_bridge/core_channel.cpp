#include "core_bridge/core_channel.h"
#include "core_bridge/log_category.h"

#include "base/timings.h"
#include "core_bridge/core_connection.h"
#include "core_bridge/deadline_queue.h"
#include "platform/connection_owner.h"
#include "records/action.h"
#include "records/record.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace talv {

using std::chrono::milliseconds;

namespace {

enum class ReplyHandling { message, flag, passThrough, text };

ReplyHandling handlingOf(ActionMethod method)
{
    switch (method) {
    case ActionMethod::message:
        return ReplyHandling::message;
    case ActionMethod::initClash:
    case ActionMethod::getIsInit:
    case ActionMethod::shutdown:
    case ActionMethod::resetTraffic:
    case ActionMethod::closeConnections:
    case ActionMethod::closeConnection:
    case ActionMethod::startListener:
    case ActionMethod::stopListener:
        return ReplyHandling::flag;
    case ActionMethod::forceGc:
    case ActionMethod::startLog:
    case ActionMethod::stopLog:
    case ActionMethod::setFdMap:
    case ActionMethod::setProcessMap:
    case ActionMethod::setState:
    case ActionMethod::startTun:
    case ActionMethod::stopTun:
    case ActionMethod::getRunTime:
    case ActionMethod::updateDns:
    case ActionMethod::getAndroidVpnOptions:
    case ActionMethod::getCurrentProfileName:
        return ReplyHandling::passThrough;
    case ActionMethod::validateConfig:
    case ActionMethod::updateConfig:
    case ActionMethod::getProxies:
    case ActionMethod::changeProxy:
    case ActionMethod::getTraffic:
    case ActionMethod::getTotalTraffic:
    case ActionMethod::asyncTestDelay:
    case ActionMethod::getConnections:
    case ActionMethod::getExternalProviders:
    case ActionMethod::getExternalProvider:
    case ActionMethod::updateGeoData:
    case ActionMethod::updateExternalProvider:
    case ActionMethod::sideLoadExternalProvider:
    case ActionMethod::getCountryCode:
    case ActionMethod::getMemory:
        return ReplyHandling::text;
    }
    return ReplyHandling::text;
}

JsonValue defaultOf(CoreResultKind kind)
{
    switch (kind) {
    case CoreResultKind::text:
        return JsonValue(QString());
    case CoreResultKind::flag:
        return JsonValue(false);
    case CoreResultKind::any:
        break;
    }
    return JsonValue();
}

} // namespace

CoreChannel::CoreChannel(CoreChannelOptions options, QObject *parent)
    : QObject(parent), m_corePath(std::move(options.corePath)), m_checkPeer(options.checkPeer),
      m_trustedPid(options.trustedPid), m_childPid(std::move(options.childPid)),
      m_maxLineBytes(options.maxLineBytes), m_owner(ConnectionOwner::create()),
      m_server(new QTcpServer(this)), m_messages(new CoreMessageManager(this)),
      m_deadlines(new DeadlineQueue(this)), m_connectWait(new QTimer(this))
{
    m_connectWait->setSingleShot(true);
    m_connectWait->setTimerType(Qt::PreciseTimer);
    connect(m_connectWait, &QTimer::timeout, this, [this] {
        if (m_launchPending) {
            qCWarning(coreBridgeLog, "core did not connect in time");
            m_launchPending = false;
            dropWaitingForLaunch("the core did not connect in time");
        }
    });
    connect(m_server, &QTcpServer::newConnection, this, &CoreChannel::acceptConnections);
    connect(m_server, &QTcpServer::acceptError, this, [](QAbstractSocket::SocketError error) {
        qCWarning(coreBridgeLog) << "core server: accept failed:" << error;
    });
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        // Without a server the core cannot be started; every request ends by its time-out.
        qCWarning(coreBridgeLog).noquote()
            << QStringLiteral("core server: bind failed: %1").arg(m_server->errorString());
        return;
    }
    qCDebug(coreBridgeLog).noquote()
        << QStringLiteral("MacOS 绑定server：") + m_server->serverAddress().toString() +
               QStringLiteral(" ---- port:") + QString::number(m_server->serverPort());
}

CoreChannel::~CoreChannel() = default;

QString CoreChannel::makeRequestId(ActionMethod method)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString letters(8, Qt::Uninitialized);
    for (QChar &c : letters)
        c = QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return enumWire(method) + QLatin1Char('#') + QString::number(micros) + letters;
}

bool CoreChannel::isListening() const
{
    return m_server->isListening();
}

quint16 CoreChannel::port() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

void CoreChannel::close()
{
    m_server->close();
}

// --- requests ---

std::shared_ptr<CoreRequest> CoreChannel::startRequest(ActionMethod method, CoreResultKind kind,
                                                       const JsonValue &data,
                                                       std::optional<milliseconds> timeout,
                                                       std::function<JsonValue()> onTimeout)
{
    const QString id = makeRequestId(method);
    JsonValue defaultValue = defaultOf(kind);
    auto request =
        std::make_shared<CoreRequest>(method, kind, id, defaultValue, std::move(onTimeout));
    // The entry exists before the line is written, so no reply can come before it.
    m_pending.insert(id, request);

    const Action action{method, data, defaultValue, id};
    sendLine(action.toJson().toJsonText(), request, timeout.value_or(timings().coreRequestTimeout));
    return request;
}

void CoreChannel::scheduleDeadline(const std::shared_ptr<CoreRequest> &request, milliseconds wait)
{
    m_deadlines->schedule(wait, [request] { request->expire(); });
    m_deadlines->schedule(wait + timings().pendingDropDelay, [this, request] {
        // Should an id repeat, only this request's own entry goes.
        const auto it = m_pending.constFind(request->id());
        if (it != m_pending.cend() && it.value() == request)
            m_pending.erase(it);
    });
}

void CoreChannel::send(const QString &text)
{
    sendLine(text.toUtf8(), nullptr);
}

namespace {

// A queued line of a request that has ended (or is gone) must not be sent any more.
bool stale(const std::weak_ptr<CoreRequest> &request, bool carriesRequest)
{
    if (!carriesRequest)
        return false;
    const std::shared_ptr<CoreRequest> alive = request.lock();
    return !alive || alive->isFinished();
}

} // namespace

void CoreChannel::sendLine(QByteArray bytes, const std::shared_ptr<CoreRequest> &request,
                           milliseconds wait)
{
    bytes.append('\n');
    if (m_connection && m_queue.empty()) {
        m_connection->write(bytes);
        if (request)
            scheduleDeadline(request, wait);
        return;
    }
    // Lines of requests that have ended while waiting are never sent: a late core must not
    // act on them (a stale shutdown would stop it).
    std::erase_if(m_queue,
                  [](const QueuedLine &line) { return stale(line.request, line.carriesRequest); });
    std::optional<milliseconds> deferred;
    if (request) {
        // A core on its way gets the request's whole time once the line reaches it; without one
        // the time runs now.
        if (m_launchPending)
            deferred = wait;
        else
            scheduleDeadline(request, wait);
    }
    m_queue.push_back(QueuedLine{std::move(bytes), request, request != nullptr, deferred});
}

void CoreChannel::dropWaitingForLaunch(const char *why)
{
    for (QueuedLine &line : m_queue) {
        if (!line.deferredWait)
            continue;
        const std::shared_ptr<CoreRequest> request = line.request.lock();
        line.deferredWait.reset();
        if (!request || request->isFinished())
            continue;
        qCDebug(coreBridgeLog).noquote() << QStringLiteral("core request %1 not sent: %2")
                                                .arg(request->id(), QString::fromUtf8(why));
        m_pending.remove(request->id());
        request->expire();
    }
    std::erase_if(m_queue,
                  [](const QueuedLine &line) { return stale(line.request, line.carriesRequest); });
    endWaiting(false);
}

void CoreChannel::beginLaunch()
{
    // Requests still waiting were meant for a core before this one.
    if (m_launchPending)
        dropWaitingForLaunch("another core was started");
    discardEarlierConnections();
    m_initialised = false;
    m_launchPending = true;
    m_connectWait->start(timings().coreConnectTimeout);
}

void CoreChannel::endLaunch(const char *why)
{
    m_initialised = false;
    if (m_launchPending) {
        m_launchPending = false;
        m_connectWait->stop();
        dropWaitingForLaunch(why);
    }
}

void CoreChannel::coreGone(const char *why)
{
    endLaunch(why);
    endWaiting(false);
    // Its connection is dead: later requests wait for the next core instead of going nowhere.
    resetConnection();
}

void CoreChannel::whenReady(const QObject *context, Done<bool> done)
{
    done = tiedTo(context, std::move(done));
    if (isReady()) {
        QTimer::singleShot(0, this, [done] { done(true); });
        return;
    }
    if (!m_launchPending && !m_connection) {
        QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    auto waiting = std::make_shared<Done<bool>>(std::move(done));
    m_readyWaiters.emplace_back(QPointer<const QObject>(this), [waiting](Result<bool> ready) {
        if (Done<bool> pending = std::exchange(*waiting, nullptr))
            pending(ready);
    });
    QTimer::singleShot(timings().coreConnectTimeout, this, [waiting] {
        if (Done<bool> pending = std::exchange(*waiting, nullptr))
            pending(false);
    });
}

void CoreChannel::endWaiting(bool ready)
{
    auto waiters = std::exchange(m_readyWaiters, {});
    for (auto &[owner, done] : waiters) {
        if (done)
            done(ready);
    }
}

void CoreChannel::flushQueue()
{
    while (m_connection && !m_queue.empty()) {
        QueuedLine line = std::move(m_queue.front());
        m_queue.pop_front();
        if (stale(line.request, line.carriesRequest)) {
            const std::shared_ptr<CoreRequest> request = line.request.lock();
            qCDebug(coreBridgeLog).noquote()
                << QStringLiteral("core request %1 not sent: it ended before the core connected")
                       .arg(request ? request->id() : QStringLiteral("(dropped)"));
            continue;
        }
        m_connection->write(line.bytes);
        if (line.deferredWait) {
            if (const std::shared_ptr<CoreRequest> request = line.request.lock())
                scheduleDeadline(request, *line.deferredWait);
        }
    }
}

void CoreChannel::dispatchResult(const ActionResult &result)
{
    const std::shared_ptr<CoreRequest> entry = result.id ? m_pending.value(*result.id) : nullptr;
    const ReplyHandling handling = handlingOf(result.method);
    if (!entry && handling != ReplyHandling::message)
        return;
    try {
        JsonValue value;
        switch (handling) {
        case ReplyHandling::message:
            if (!result.data.isString())
                throw std::runtime_error("the message is no text");
            m_messages->addMessage(result.data.toString());
            value = JsonValue(true);
            break;
        case ReplyHandling::flag:
            if (!result.data.isBool())
                throw std::runtime_error("the data is no flag");
            value = result.data;
            break;
        case ReplyHandling::passThrough:
            value = result.data;
            break;
        case ReplyHandling::text:
            if (!result.data.isString())
                throw std::runtime_error("the data is no text");
            value = result.data;
            break;
        }
        if (entry)
            entry->fulfil(value);
        // Either answer with true shows that the core has been given its home folder.
        if (entry && entry->answered() &&
            (result.method == ActionMethod::initClash ||
             result.method == ActionMethod::getIsInit) &&
            value.isBool() && value.toBool() && !m_initialised) {
            m_initialised = true;
            if (isReady()) {
                emit ready();
                endWaiting(true);
            }
        }
    } catch (const std::exception &error) {
        qCDebug(coreBridgeLog).noquote() << QStringLiteral("core reply %1 not used: %2")
                                                .arg(result.id.value_or(QStringLiteral("(no id)")),
                                                     QString::fromUtf8(error.what()));
    }
}

void CoreChannel::handleLine(const QString &line)
{
    try {
        const ActionResult result = records::fromJsonText<ActionResult>(line.trimmed().toUtf8());
        dispatchResult(result);
    } catch (const std::exception &error) {
        qCDebug(coreBridgeLog).noquote()
            << QStringLiteral("core line dropped: %1").arg(QString::fromUtf8(error.what()));
    }
}

// --- connections ---

void CoreChannel::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!peerAllowed(socket)) {
            qCWarning(coreBridgeLog).noquote()
                << QStringLiteral("core server: closed a connection from port %1 "
                                  "that does not come from the core")
                       .arg(socket->peerPort());
            socket->abort();
            socket->deleteLater();
            emit connectionRejected();
            continue;
        }
        resetConnection();
        auto *connection = new CoreConnection(socket, m_maxLineBytes, this);
        connect(connection, &CoreConnection::lineReceived, this, &CoreChannel::handleLine);
        connect(connection, &CoreConnection::ended, this, [this, connection] {
            if (connection != m_connection) {
                connection->deleteLater();
                return;
            }
            emit currentConnectionEnded();
        });
        m_connection = connection;
        m_launchPending = false;
        m_connectWait->stop();
        flushQueue();
        emit connected();
        if (isReady()) {
            emit ready();
            endWaiting(true);
        }
    }
}

void CoreChannel::discardEarlierConnections()
{
    // A core stopped just before this start may have connected before it ended, without the
    // server having taken the connection yet. Taken later, after the new core was started, it
    // would pass for the new core's (the system no longer knows its owner), end the wait for
    // the new core and swallow the requests written to it. The core that is being started has
    // not connected yet, so whatever waits now is an earlier core's.
    const QSignalBlocker blocker(m_server);
    while (m_server->waitForNewConnection(0)) {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            qCDebug(coreBridgeLog).noquote()
                << QStringLiteral("core server: closed a connection from port %1 "
                                  "made before the core was started")
                       .arg(socket->peerPort());
            socket->abort();
            socket->deleteLater();
        }
    }
}

bool CoreChannel::peerAllowed(QTcpSocket *socket) const
{
    if (!m_checkPeer)
        return true;
    const qint64 child = m_childPid ? m_childPid() : 0;
    const std::optional<ConnectionOwnerInfo> owner =
        m_owner->find(socket->peerPort(), m_server->serverPort(),
                      child > 0 ? std::optional<std::int64_t>(child) : std::nullopt);
    if (!owner)
        return true; // the system cannot tell
    if (owner->otherUser)
        return false;
    if (!owner->pid)
        return true;
    if ((child > 0 && *owner->pid == child) || (m_trustedPid && *owner->pid == *m_trustedPid))
        return true;
    if (owner->executable.empty())
        return true;
    const QFileInfo executable(QString::fromStdString(owner->executable));
    return executable.exists() && executable == QFileInfo(m_corePath);
}

void CoreChannel::resetConnection()
{
    if (!m_connection)
        return;
    CoreConnection *old = m_connection;
    m_connection = nullptr;
    old->closeOrderly();
    // Lines still coming on the old connection are read until the core ends it.
    if (old->hasEnded())
        old->deleteLater();
}

} // namespace talv
