#pragma once

#include "base/done.h"
#include "core_bridge/core_host.h"
#include "platform/child_process_job.h"
#include "records/action_result.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>

class QProcess;

namespace talv {

class CoreChannel;

// Runs the core program: through the host when it takes it, else as a child process given the
// channel's port. Starts and stops run one after the other in the order of the calls, never
// overlapping, so there is never more than one core of ours. Everything runs on the thread that
// created the object; callbacks run from process and timer handling.
class CoreProcess final : public QObject
{
    Q_OBJECT

public:
    // `channel` outlives this object.
    CoreProcess(QString corePath, std::unique_ptr<CoreHost> host, CoreChannel &channel,
                QObject *parent = nullptr);
    // Kills a child core that still runs.
    ~CoreProcess() override;

    // Starts the core with the channel's port. A child that runs already is stopped first.
    // `done` (tied to `context`) gets the outcome once the core has been asked to start: a failure
    // when the channel does not listen or the child could not be started.
    void startCore(const QObject *context = nullptr, Done<> done = {});
    // Asks the core to shut down, asks the host to stop it, resets the connection and kills a
    // child core; then calls `done` (tied to `context`).
    void stopCore(const QObject *context, Done<> done);

    [[nodiscard]] QString corePath() const { return m_corePath; }
    // The child core's process id; 0 when no child runs.
    [[nodiscard]] qint64 childPid() const;
    // The host runs the core (it accepted the last start).
    [[nodiscard]] bool hostRunsCore() const { return m_hostRunsCore; }
    // The last core started has ended on its own (or could not be started) and no start has
    // come since.
    [[nodiscard]] bool coreHasEnded() const { return m_coreEnded; }

signals:
    // The child core was started (its process id).
    void coreStarted(qint64 pid);
    // The core ended without being asked to: the child exited or crashed, or the core run by the
    // host closed its connection. Once per start.
    void coreExited();

private:
    using Step = std::function<void(std::function<void()> finished)>;
    // Runs `step` once the steps queued before it have finished.
    void enqueue(Step step);
    void runNextStep();
    void launchCore(Done<> done);
    void startChild(quint16 port, Done<> done);
    void stopNow(std::function<void()> done);
    void killChild();
    // Gives a child core that answered its shutdown a moment to end on its own, so that its
    // clean-up runs, then kills what still runs and calls `then`.
    void endChild(std::function<void()> then);
    void reportCoreEnded();

    QString m_corePath;
    std::unique_ptr<CoreHost> m_host;
    CoreChannel &m_channel;
    QProcess *m_process = nullptr;
    // Ends a child core with this process where no parent-death signal does (Windows).
    ChildProcessJob m_childJob;
    std::deque<Step> m_steps;
    bool m_stepRunning = false;
    bool m_hostRunsCore = false;
    bool m_coreEnded = false;
    bool m_exitReported = false;
};

} // namespace talv
