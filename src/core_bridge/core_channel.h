#pragma once

#include "base/done.h"
#include "core_bridge/core_call.h"
#include "core_bridge/core_message_manager.h"
#include "core_bridge/line_reader.h"
#include "records/action_result.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace talv {

class ConnectionOwner;
class CoreConnection;
class DeadlineQueue;

// Options of one request: its own time-out and what it yields when that passes unanswered.
template <class T> struct InvokeOptions
{
    std::optional<std::chrono::milliseconds> timeout; // default: timings().coreRequestTimeout
    std::function<T()> onTimeout;                     // default: the empty text / false / none
};

// Whom a CoreChannel accepts.
struct CoreChannelOptions
{
    // The core program: a connection from a run of it is the core's.
    QString corePath;
    // Only the core may talk to us: a connection whose owning process the system can tell,
    // and which is neither `childPid()`, nor `trustedPid`, nor a run of `corePath`, is closed.
    // Off: every connection is taken.
    bool checkPeer = true;
    std::optional<qint64> trustedPid;
    // The process id of the core we run as a child; 0 when none runs.
    std::function<qint64()> childPid;
    // Longest reply line; longer lines are dropped.
    qsizetype maxLineBytes = LineReader::defaultMaxLineBytes;
};

// The socket side of the core: listens on 127.0.0.1 (a port the system picks) and takes the
// core's connection; requests go out as JSON lines, replies come back as JSON lines and are paired
// with their requests by id, pushed messages go to the message manager. A request that gets no
// reply ends at its time-out with a typed default, counted from the moment its line is written.
// Requests made while a launched core has not connected yet (beginLaunch) wait for that core's
// connection (at most timings().coreConnectTimeout); when the launch ends first (endLaunch) they
// end with their default and never reach a later core. Requests made while no core is on its way
// end by their time-out, written or not. The newest connection of the core replaces the one
// before. Everything runs on the thread that created the object.
class CoreChannel final : public QObject
{
    Q_OBJECT

public:
    explicit CoreChannel(CoreChannelOptions options, QObject *parent = nullptr);
    ~CoreChannel() override;

    // Sends `method` with `data` and yields the reply's data as T (QString: a text, bool: a flag,
    // JsonValue: any value), or at the time-out the `onTimeout` value or the typed default.
    template <class T>
    CoreCall<T> invoke(ActionMethod method, const JsonValue &data = {},
                       InvokeOptions<T> options = {})
    {
        std::function<JsonValue()> fallback;
        if (options.onTimeout)
            fallback = [f = std::move(options.onTimeout)] { return JsonValue(f()); };
        return CoreCall<T>(startRequest(method, CoreResultTraits<T>::kind, data, options.timeout,
                                        std::move(fallback)));
    }

    // Writes one text as a line to the current connection; without one it waits for the next,
    // and waiting texts go out in the order of the calls.
    void send(const QString &text);
    // Completes the pending request of the reply's id (a `message` reply also reaches the
    // message manager).
    void dispatchResult(const ActionResult &result);
    // Closes the current connection in the orderly way; later requests wait for the next one.
    void resetConnection();

    // A core is being started: connections made before are closed, requests wait for its
    // connection.
    void beginLaunch();
    // The core on its way (if any) will not connect (`why` is logged for the requests waiting
    // for it); the core is not ready.
    void endLaunch(const char *why);
    // The core has ended: its launch ends, its connection is reset.
    void coreGone(const char *why);
    // A launched core has not connected yet.
    [[nodiscard]] bool launchPending() const { return m_launchPending; }

    // Closes the listening socket; the core can no longer connect.
    void close();
    [[nodiscard]] bool isListening() const;
    // The listening port; 0 before the bind or when it failed.
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }
    // The current core is connected and has answered initClash or getIsInit with true.
    [[nodiscard]] bool isReady() const { return m_connection != nullptr && m_initialised; }
    // `done` (tied to `context`) gets true once the core is ready, false when the core on its way
    // ends or fails first, no core is running or on its way, or the core is not ready within
    // timings().coreConnectTimeout.
    void whenReady(const QObject *context, Done<bool> done);
    [[nodiscard]] qsizetype pendingCount() const { return m_pending.size(); }
    [[nodiscard]] CoreMessageManager &messageManager() { return *m_messages; }

    // "method#<microseconds><eight lower-case letters>".
    [[nodiscard]] static QString makeRequestId(ActionMethod method);

signals:
    // A connection of the core became the current one.
    void connected();
    // The current core became ready (isReady()).
    void ready();
    // A connection that does not come from the core was closed.
    void connectionRejected();
    // The core ended the current connection.
    void currentConnectionEnded();

private:
    struct QueuedLine
    {
        QByteArray bytes;
        std::weak_ptr<CoreRequest> request; // the request the line carries, if any
        bool carriesRequest = false;
        // The request's time-out, started when the line is written; none: it runs already.
        std::optional<std::chrono::milliseconds> deferredWait;
    };

    std::shared_ptr<CoreRequest> startRequest(ActionMethod method, CoreResultKind kind,
                                              const JsonValue &data,
                                              std::optional<std::chrono::milliseconds> timeout,
                                              std::function<JsonValue()> onTimeout);
    void sendLine(QByteArray bytes, const std::shared_ptr<CoreRequest> &request,
                  std::chrono::milliseconds wait = {});
    void scheduleDeadline(const std::shared_ptr<CoreRequest> &request,
                          std::chrono::milliseconds wait);
    // Ends the requests waiting for the core on its way, which will not come.
    void dropWaitingForLaunch(const char *why);
    void endWaiting(bool ready);
    void flushQueue();
    void acceptConnections();
    // Closes the connections waiting in the server, made before the core now started.
    void discardEarlierConnections();
    [[nodiscard]] bool peerAllowed(QTcpSocket *socket) const;
    void handleLine(const QString &line);

    QString m_corePath;
    bool m_checkPeer;
    std::optional<qint64> m_trustedPid;
    std::function<qint64()> m_childPid;
    qsizetype m_maxLineBytes;
    std::unique_ptr<ConnectionOwner> m_owner;

    QTcpServer *m_server = nullptr;
    CoreConnection *m_connection = nullptr;
    CoreMessageManager *m_messages = nullptr;
    DeadlineQueue *m_deadlines = nullptr;
    QHash<QString, std::shared_ptr<CoreRequest>> m_pending;
    std::deque<QueuedLine> m_queue;
    // A core was started and has not connected yet.
    bool m_launchPending = false;
    bool m_initialised = false;
    QTimer *m_connectWait = nullptr;
    std::vector<std::pair<QPointer<const QObject>, Done<bool>>> m_readyWaiters;
};

} // namespace talv
