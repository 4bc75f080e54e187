#pragma once

#include "base/done.h"
#include "core_bridge/core_call.h"
#include "core_bridge/core_channel.h"
#include "core_bridge/core_host.h"
#include "core_bridge/core_message_manager.h"
#include "core_bridge/core_process.h"
#include "core_bridge/line_reader.h"
#include "records/action_result.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace talv {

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

// The client's front to the proxy core: a CoreChannel (the socket: requests, replies, pushed
// messages) and a CoreProcess (starting and stopping the core) together. It listens on 127.0.0.1
// (a port the system picks), starts the core with that port, and takes the core's connection;
// requests go out as JSON lines, replies come back as JSON lines and are paired with their
// requests by id. A request that gets no reply ends at its time-out with a typed default, counted
// from the moment its line is written. Requests made while a core we started has not connected yet
// wait for that core's connection (at most timings().coreConnectTimeout); when that core ends or
// fails first, or another start comes, they end with their default and never reach a later core.
// Requests made while no core is on its way end by their time-out, written or not. The newest
// connection of the core replaces the one before. Everything runs on the thread that created the
// object; callbacks run from its socket and timer handling, so they must not delete the service
// (deleteLater).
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
        return m_channel->invoke<T>(method, data, std::move(options));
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
    [[nodiscard]] QString corePath() const { return m_process->corePath(); }
    // The listening port; 0 before the bind or when it failed.
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] bool isConnected() const { return m_channel->isConnected(); }
    // The current core is connected and has answered initClash or getIsInit with true.
    [[nodiscard]] bool isReady() const { return m_channel->isReady(); }
    // `done` (tied to `context`) gets true once the core is ready, false when the core on its way
    // ends or fails first, no core is running or on its way, or the core is not ready within
    // timings().coreConnectTimeout.
    void whenReady(const QObject *context, Done<bool> done);
    // The child core's process id; 0 when no child runs.
    [[nodiscard]] qint64 childPid() const;
    // The host runs the core (it accepted the last start).
    [[nodiscard]] bool hostRunsCore() const { return m_process->hostRunsCore(); }
    // The last core started has ended on its own (or could not be started) and no start has
    // come since.
    [[nodiscard]] bool coreHasEnded() const { return m_process->coreHasEnded(); }
    [[nodiscard]] qsizetype pendingCount() const { return m_channel->pendingCount(); }
    [[nodiscard]] CoreMessageManager &messageManager() { return m_channel->messageManager(); }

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
    // A latency test of one node against `testUrl`; without a reply the Delay text of the node
    // and that URL with value -1.
    CoreCall<QString> asyncTestDelay(const QString &proxyName, const QString &testUrl);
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
    // The channel outlives the process, which talks through it to the end.
    std::unique_ptr<CoreChannel> m_channel;
    std::unique_ptr<CoreProcess> m_process;
};

} // namespace talv
