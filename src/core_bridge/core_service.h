#pragma once

#include "base/done.h"
#include "core_bridge/core_call.h"
#include "core_bridge/core_host.h"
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

class QProcess;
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

// How a CoreService runs the core and whom it accepts.
struct CoreServiceOptions
{
    // The core program; empty: "TALVEROCore" in this program's directory.
    QString corePath;
    // Runs the core in place of a child process when it can (a privileged helper).
    std::unique_ptr<CoreHost> host;
    // Only the core may talk to us: a connection whose owning process the system can tell,
    // and which is neither our child core, nor `trustedPid`, nor a run of `corePath`, is
    // closed. Off: every connection is taken.
    bool checkPeer = true;
    std::optional<qint64> trustedPid;
    // Longest reply line; longer lines are dropped.
    qsizetype maxLineBytes = LineReader::defaultMaxLineBytes;
    // Off: construction only listens, the core is started by calling startCore().
    bool startCoreOnConstruction = true;
};

// The client's channel to the proxy core. It listens on 127.0.0.1 (a port the system picks),
// starts the core with that port, and takes the core's connection; requests go out as JSON
// lines, replies come back as JSON lines and are paired with their requests by id. A request
// that gets no reply ends at its time-out with a typed default, counted from the moment its line
// is written. Requests made while a core we started has not connected yet wait for that core's
// connection (at most timings().coreConnectTimeout); when that core ends or fails first, or
// another start comes, they end with their default and never reach a later core. Requests made
// while no core is on its way end by their time-out, written or not. The newest connection of the
// core replaces the one before. Everything runs on the thread that created the object; callbacks
// run from its socket and timer handling, so they must not delete the service (deleteLater).
class CoreService final : public QObject
{
    Q_OBJECT

public:
    using Options = CoreServiceOptions;

    explicit CoreService(Options options = {}, QObject *parent = nullptr);
    ~CoreService() override;

    // --- the channel ---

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

    // --- the core process ---

    // Starts the core with the server's port: through the host when it takes it, else as a
    // child process. A child that runs already is stopped first. `done` (tied to `context`) gets
    // the outcome once the core has been asked to start: a failure when the server does not
    // listen or the child could not be started.
    //
    // Starts and stops run one after the other in the order of the calls, never overlapping, so
    // there is never more than one core of ours.
    void startCore(const QObject *context = nullptr, Done<> done = {});
    // Asks the core to shut down, asks the host to stop it, resets the connection and kills a
    // child core; then calls `done` (tied to `context`).
    void stopCore(const QObject *context, Done<> done);
    // Closes the listening socket; the core can no longer connect.
    bool destroy();

    // The core program this service starts and accepts.
    [[nodiscard]] QString corePath() const { return m_corePath; }
    // The listening port; 0 before the bind or when it failed.
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }
    // The current core is connected and has answered initClash or getIsInit with true.
    [[nodiscard]] bool isReady() const { return m_connection != nullptr && m_initialised; }
    // `done` (tied to `context`) gets true once the core is ready, false when the core on its way
    // ends or fails first, no core is running or on its way, or the core is not ready within
    // timings().coreConnectTimeout.
    void whenReady(const QObject *context, Done<bool> done);
    // The child core's process id; 0 when no child runs.
    [[nodiscard]] qint64 childPid() const;
    // The host runs the core (it accepted the last start).
    [[nodiscard]] bool hostRunsCore() const { return m_hostRunsCore; }
    // The last core started has ended on its own (or could not be started) and no start has
    // come since.
    [[nodiscard]] bool coreHasEnded() const { return m_coreEnded; }
    [[nodiscard]] qsizetype pendingCount() const { return m_pending.size(); }
    [[nodiscard]] CoreMessageManager &messageManager() { return *m_messages; }

    // "TALVEROCore" in the directory of the running program.
    [[nodiscard]] static QString defaultCorePath();
    // "method#<microseconds><eight lower-case letters>".
    [[nodiscard]] static QString makeRequestId(ActionMethod method);

    // --- the core's operations (raw results) ---

    CoreCall<bool> initClash(const QString &homeDir);
    CoreCall<bool> getIsInit();
    CoreCall<bool> forceGc();
    CoreCall<QString> validateConfig(const QString &profileText);
    CoreCall<QString> updateConfig(const QString &paramsJson);
    CoreCall<QString> getProxies();
    CoreCall<QString> changeProxy(const QString &paramsJson);
    CoreCall<QString> getTraffic();
    CoreCall<QString> getTotalTraffic();
    void resetTraffic();
    // A latency test of one node; without a reply the Delay text of the node with value -1.
    CoreCall<QString> asyncTestDelay(const QString &proxyName);
    CoreCall<bool> closeConnections();
    CoreCall<QString> getExternalProviders();
    void startLog();
    void stopLog();
    CoreCall<bool> startListener();
    CoreCall<bool> stopListener();
    CoreCall<bool> shutdown();

signals:
    // A connection of the core became the current one.
    void connected();
    // The current core became ready (isReady()).
    void ready();
    // A connection that does not come from the core was closed.
    void connectionRejected();
    // The child core was started (its process id).
    void coreStarted(qint64 pid);
    // The core ended without being asked to: the child exited or crashed, or the core run by the
    // host closed its connection. Once per start.
    void coreExited();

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
    void beginLaunch();
    void endWaiting(bool ready);
    void flushQueue();
    void acceptConnections();
    // Closes the connections waiting in the server, made before the core now started.
    void discardEarlierConnections();
    [[nodiscard]] bool peerAllowed(QTcpSocket *socket) const;
    void handleLine(const QString &line);
    using Step = std::function<void(std::function<void()> finished)>;
    // Runs `step` once the steps queued before it have finished.
    void enqueue(Step step);
    void runNextStep();
    void launchCore(Done<> done);
    void startChild(quint16 port, Done<> done);
    void stopNow(std::function<void()> done);
    void killChild();
    void reportCoreEnded();

    QString m_corePath;
    std::unique_ptr<CoreHost> m_host;
    bool m_checkPeer;
    std::optional<qint64> m_trustedPid;
    qsizetype m_maxLineBytes;
    std::unique_ptr<ConnectionOwner> m_owner;

    QTcpServer *m_server = nullptr;
    CoreConnection *m_connection = nullptr;
    QProcess *m_process = nullptr;
    CoreMessageManager *m_messages = nullptr;
    DeadlineQueue *m_deadlines = nullptr;
    QHash<QString, std::shared_ptr<CoreRequest>> m_pending;
    std::deque<QueuedLine> m_queue;
    std::deque<Step> m_steps;
    bool m_stepRunning = false;
    bool m_hostRunsCore = false;
    bool m_coreEnded = false;
    bool m_exitReported = false;
    // A core was started and has not connected yet.
    bool m_launchPending = false;
    bool m_initialised = false;
    QTimer *m_connectWait = nullptr;
    std::vector<std::pair<QPointer<const QObject>, Done<bool>>> m_readyWaiters;
};

} // namespace talv
