#include "core_bridge/core_service.h"

#include "base/timings.h"
#include "core_bridge/core_connection.h"
#include "core_bridge/deadline_queue.h"
#include "platform/connection_owner.h"
#include "records/action.h"
#include "records/delay.h"
#include "records/record.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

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

CoreService::CoreService(Options options, QObject *parent)
    : QObject(parent),
      m_corePath(options.corePath.isEmpty() ? defaultCorePath() : options.corePath),
      m_host(std::move(options.host)), m_checkPeer(options.checkPeer),
      m_trustedPid(options.trustedPid), m_maxLineBytes(options.maxLineBytes),
      m_owner(ConnectionOwner::create()), m_server(new QTcpServer(this)),
      m_messages(new CoreMessageManager(this)), m_deadlines(new DeadlineQueue(this)),
      m_connectWait(new QTimer(this))
{
    m_connectWait->setSingleShot(true);
    m_connectWait->setTimerType(Qt::PreciseTimer);
    connect(m_connectWait, &QTimer::timeout, this, [this] {
        if (m_launchPending) {
            qWarning("core did not connect in time");
            m_launchPending = false;
            dropWaitingForLaunch("the core did not connect in time");
        }
    });
    connect(m_server, &QTcpServer::newConnection, this, &CoreService::acceptConnections);
    connect(m_server, &QTcpServer::acceptError, this, [](QAbstractSocket::SocketError error) {
        qWarning() << "core server: accept failed:" << error;
    });
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        // Without a server the core cannot be started; every request ends by its time-out.
        qWarning().noquote()
            << QStringLiteral("core server: bind failed: %1").arg(m_server->errorString());
        return;
    }
    qDebug().noquote() << QStringLiteral("MacOS 绑定server：") +
                              m_server->serverAddress().toString() + QStringLiteral(" ---- port:") +
                              QString::number(m_server->serverPort());
    if (options.startCoreOnConstruction)
        startCore();
}

CoreService::~CoreService()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

QString CoreService::defaultCorePath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("TALVEROCore.exe");
#else
    const QString name = QStringLiteral("TALVEROCore");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString CoreService::makeRequestId(ActionMethod method)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString letters(8, Qt::Uninitialized);
    for (QChar &c : letters)
        c = QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return enumWire(method) + QLatin1Char('#') + QString::number(micros) + letters;
}

quint16 CoreService::port() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

qint64 CoreService::childPid() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

// --- requests ---

std::shared_ptr<CoreRequest> CoreService::startRequest(ActionMethod method, CoreResultKind kind,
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

void CoreService::scheduleDeadline(const std::shared_ptr<CoreRequest> &request, milliseconds wait)
{
    m_deadlines->schedule(wait, [request] { request->expire(); });
    m_deadlines->schedule(wait + timings().pendingDropDelay, [this, request] {
        // Should an id repeat, only this request's own entry goes.
        const auto it = m_pending.constFind(request->id());
        if (it != m_pending.cend() && it.value() == request)
            m_pending.erase(it);
    });
}

void CoreService::send(const QString &text)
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

void CoreService::sendLine(QByteArray bytes, const std::shared_ptr<CoreRequest> &request,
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

void CoreService::dropWaitingForLaunch(const char *why)
{
    for (QueuedLine &line : m_queue) {
        if (!line.deferredWait)
            continue;
        const std::shared_ptr<CoreRequest> request = line.request.lock();
        line.deferredWait.reset();
        if (!request || request->isFinished())
            continue;
        qDebug().noquote() << QStringLiteral("core request %1 not sent: %2")
                                  .arg(request->id(), QString::fromUtf8(why));
        m_pending.remove(request->id());
        request->expire();
    }
    std::erase_if(m_queue,
                  [](const QueuedLine &line) { return stale(line.request, line.carriesRequest); });
    endWaiting(false);
}

void CoreService::beginLaunch()
{
    // Requests still waiting were meant for a core before this one.
    if (m_launchPending)
        dropWaitingForLaunch("another core was started");
    discardEarlierConnections();
    m_initialised = false;
    m_launchPending = true;
    m_connectWait->start(timings().coreConnectTimeout);
}

void CoreService::whenReady(const QObject *context, Done<bool> done)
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

void CoreService::endWaiting(bool ready)
{
    auto waiters = std::exchange(m_readyWaiters, {});
    for (auto &[owner, done] : waiters) {
        if (done)
            done(ready);
    }
}

void CoreService::flushQueue()
{
    while (m_connection && !m_queue.empty()) {
        QueuedLine line = std::move(m_queue.front());
        m_queue.pop_front();
        if (stale(line.request, line.carriesRequest)) {
            const std::shared_ptr<CoreRequest> request = line.request.lock();
            qDebug().noquote()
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

void CoreService::dispatchResult(const ActionResult &result)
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
        qDebug().noquote() << QStringLiteral("core reply %1 not used: %2")
                                  .arg(result.id.value_or(QStringLiteral("(no id)")),
                                       QString::fromUtf8(error.what()));
    }
}

void CoreService::handleLine(const QString &line)
{
    try {
        const ActionResult result = records::fromJsonText<ActionResult>(line.trimmed().toUtf8());
        dispatchResult(result);
    } catch (const std::exception &error) {
        qDebug().noquote()
            << QStringLiteral("core line dropped: %1").arg(QString::fromUtf8(error.what()));
    }
}

// --- connections ---

void CoreService::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!peerAllowed(socket)) {
            qWarning().noquote() << QStringLiteral("core server: closed a connection from port %1 "
                                                   "that does not come from the core")
                                        .arg(socket->peerPort());
            socket->abort();
            socket->deleteLater();
            emit connectionRejected();
            continue;
        }
        resetConnection();
        auto *connection = new CoreConnection(socket, m_maxLineBytes, this);
        connect(connection, &CoreConnection::lineReceived, this, &CoreService::handleLine);
        connect(connection, &CoreConnection::ended, this, [this, connection] {
            if (connection != m_connection) {
                connection->deleteLater();
                return;
            }
            // The core run by the host is not our child: its end shows only here.
            if (m_hostRunsCore)
                reportCoreEnded();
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

void CoreService::discardEarlierConnections()
{
    // A core stopped just before this start may have connected before it ended, without the
    // server having taken the connection yet. Taken later, after the new core was started, it
    // would pass for the new core's (the system no longer knows its owner), end the wait for
    // the new core and swallow the requests written to it. The core that is being started has
    // not connected yet, so whatever waits now is an earlier core's.
    const QSignalBlocker blocker(m_server);
    while (m_server->waitForNewConnection(0)) {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            qDebug().noquote() << QStringLiteral("core server: closed a connection from port %1 "
                                                 "made before the core was started")
                                      .arg(socket->peerPort());
            socket->abort();
            socket->deleteLater();
        }
    }
}

bool CoreService::peerAllowed(QTcpSocket *socket) const
{
    if (!m_checkPeer)
        return true;
    const qint64 child = childPid();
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

void CoreService::resetConnection()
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

// --- the core process ---

void CoreService::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    if (!m_stepRunning)
        runNextStep();
}

void CoreService::runNextStep()
{
    if (m_stepRunning || m_steps.empty())
        return;
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    m_stepRunning = true;
    const QPointer<CoreService> self(this);
    auto finished = [self, called = std::make_shared<bool>(false)] {
        if (!self || *called)
            return;
        *called = true;
        self->m_stepRunning = false;
        // Queued, so a long chain of steps never deepens the stack.
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->runNextStep();
        });
    };
    try {
        step(finished);
    } catch (const std::exception &error) {
        qWarning() << "core process step failed:" << error.what();
        finished();
    }
}

void CoreService::startCore(const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    enqueue([this, done](std::function<void()> finished) {
        auto launch = [this, done, finished] {
            launchCore([done, finished](const Result<> &status) {
                done(status);
                finished();
            });
        };
        if (m_process && m_process->state() != QProcess::NotRunning)
            stopNow(launch);
        else
            launch();
    });
}

void CoreService::launchCore(Done<> done)
{
    if (!m_server->isListening()) {
        qWarning("core not started: the core server does not listen");
        done(failed(QStringLiteral("the core server does not listen")));
        return;
    }
    m_coreEnded = false;
    m_exitReported = false;
    m_hostRunsCore = false;
    beginLaunch();
    const quint16 listenPort = m_server->serverPort();
    if (!m_host) {
        startChild(listenPort, std::move(done));
        return;
    }
    // The host replaces the core it runs: the previous core's connection is let go now, so its
    // end (which may come after the host has answered) is not taken for the new core's.
    resetConnection();
    const QPointer<CoreService> self(this);
    m_host->startCore(m_corePath, listenPort, [self, listenPort, done](bool started) {
        if (!self)
            return;
        if (started) {
            self->m_hostRunsCore = true;
            done(succeeded());
            return;
        }
        self->startChild(listenPort, done);
    });
}

void CoreService::startChild(quint16 listenPort, Done<> done)
{
    killChild();
    auto *process = new QProcess(this);
    process->setProgram(m_corePath);
    process->setArguments({QString::number(listenPort)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The core ends with this process, even when this process is killed and cannot stop it.
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) // the parent died before the line above
            _exit(1);
    });
#endif
    // Standard output is read as it comes and thrown away, so the core never blocks on it.
    connect(process, &QProcess::readyReadStandardOutput, process,
            [process] { process->readAllStandardOutput(); });
    auto answered = std::make_shared<bool>(false);
    connect(process, &QProcess::started, this, [this, process, done, answered] {
        if (!*answered) {
            *answered = true;
            done(succeeded());
        }
        emit coreStarted(process->processId());
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, done, answered](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                const QString message = process->errorString();
                qWarning().noquote()
                    << QStringLiteral("core could not be started: %1").arg(message);
                const bool current = m_process == process;
                if (current)
                    m_process = nullptr;
                process->deleteLater();
                if (!*answered) {
                    *answered = true;
                    done(failed(message));
                }
                // A core that could not start is as gone as one that exited.
                if (current)
                    reportCoreEnded();
            });
    connect(
        process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
            qDebug().noquote() << QStringLiteral("core ended (%1, code %2)")
                                      .arg(status == QProcess::NormalExit ? QStringLiteral("exit")
                                                                          : QStringLiteral("crash"))
                                      .arg(code);
            if (m_process != process)
                return;
            // Not stopped by us: the core ended on its own.
            m_process = nullptr;
            process->deleteLater();
            reportCoreEnded();
        });
    m_process = process;
    process->start();
}

void CoreService::reportCoreEnded()
{
    m_coreEnded = true;
    m_initialised = false;
    if (m_launchPending) {
        m_launchPending = false;
        m_connectWait->stop();
        dropWaitingForLaunch("the core ended before it connected");
    }
    endWaiting(false);
    // Its connection is dead: later requests wait for the next core instead of going nowhere.
    resetConnection();
    if (m_exitReported)
        return;
    m_exitReported = true;
    emit coreExited();
}

void CoreService::killChild()
{
    QProcess *process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->kill();
    // A killed process ends at once; waiting here leaves no process behind that outlives us.
    process->waitForFinished(1000);
    process->deleteLater();
}

void CoreService::stopCore(const QObject *context, Done<> done)
{
    Done<> tied = tiedTo(context, std::move(done));
    enqueue([this, tied](std::function<void()> finished) {
        stopNow([tied, finished] {
            tied(succeeded());
            finished();
        });
    });
}

void CoreService::stopNow(std::function<void()> done)
{
    const QPointer<CoreService> self(this);
    // From here on an end of the core is ours, not news.
    m_exitReported = true;
    auto finish = [self, done = std::move(done)] {
        if (!self)
            return;
        self->resetConnection();
        self->killChild();
        self->m_hostRunsCore = false;
        self->m_coreEnded = false;
        self->m_initialised = false;
        if (self->m_launchPending) {
            self->m_launchPending = false;
            self->m_connectWait->stop();
            self->dropWaitingForLaunch("the core was stopped");
        }
        done();
    };
    auto stopHost = [self, finish = std::move(finish)](bool) mutable {
        if (!self)
            return;
        if (self->m_host)
            self->m_host->stopCore(std::move(finish));
        else
            finish();
    };
    // A core that has not connected yet cannot be asked to shut down: it is stopped at once.
    if (m_launchPending) {
        QTimer::singleShot(0, this,
                           [stopHost = std::move(stopHost)]() mutable { stopHost(false); });
        return;
    }
    shutdown().then(this, std::move(stopHost));
}

bool CoreService::destroy()
{
    m_server->close();
    return true;
}

// --- operations ---

CoreCall<bool> CoreService::initClash(const QString &homeDir)
{
    return invoke<bool>(ActionMethod::initClash, JsonValue(homeDir));
}

CoreCall<bool> CoreService::getIsInit()
{
    return invoke<bool>(ActionMethod::getIsInit);
}

CoreCall<bool> CoreService::forceGc()
{
    return invoke<bool>(ActionMethod::forceGc);
}

CoreCall<QString> CoreService::validateConfig(const QString &profileText)
{
    return invoke<QString>(ActionMethod::validateConfig, JsonValue(profileText));
}

CoreCall<QString> CoreService::updateConfig(const QString &paramsJson)
{
    return invoke<QString>(ActionMethod::updateConfig, JsonValue(paramsJson));
}

CoreCall<QString> CoreService::getProxies()
{
    return invoke<QString>(ActionMethod::getProxies);
}

CoreCall<QString> CoreService::changeProxy(const QString &paramsJson)
{
    return invoke<QString>(ActionMethod::changeProxy, JsonValue(paramsJson));
}

CoreCall<QString> CoreService::getTraffic()
{
    return invoke<QString>(ActionMethod::getTraffic);
}

CoreCall<QString> CoreService::getTotalTraffic()
{
    return invoke<QString>(ActionMethod::getTotalTraffic);
}

void CoreService::resetTraffic()
{
    invoke<JsonValue>(ActionMethod::resetTraffic);
}

CoreCall<QString> CoreService::asyncTestDelay(const QString &proxyName)
{
    const JsonValue params = JsonObjectBuilder()
                                 .add("proxy-name", JsonValue(proxyName))
                                 .add("timeout", JsonValue(5000))
                                 .add("test-url", JsonValue(QString()))
                                 .build();
    InvokeOptions<QString> options;
    options.timeout = timings().coreDelayTestTimeout;
    options.onTimeout = [proxyName] {
        return QString::fromUtf8(Delay{proxyName, QString(), -1}.toJson().toJsonText());
    };
    return invoke<QString>(ActionMethod::asyncTestDelay,
                           JsonValue(QString::fromUtf8(params.toJsonText())), std::move(options));
}

CoreCall<bool> CoreService::closeConnections()
{
    return invoke<bool>(ActionMethod::closeConnections);
}

CoreCall<QString> CoreService::getExternalProviders()
{
    return invoke<QString>(ActionMethod::getExternalProviders);
}

void CoreService::startLog()
{
    invoke<JsonValue>(ActionMethod::startLog);
}

void CoreService::stopLog()
{
    invoke<bool>(ActionMethod::stopLog);
}

CoreCall<bool> CoreService::startListener()
{
    return invoke<bool>(ActionMethod::startListener);
}

CoreCall<bool> CoreService::stopListener()
{
    return invoke<bool>(ActionMethod::stopListener);
}

CoreCall<bool> CoreService::shutdown()
{
    return invoke<bool>(ActionMethod::shutdown);
}

} // namespace talv
