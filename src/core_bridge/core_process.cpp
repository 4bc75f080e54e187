#include "core_bridge/core_process.h"
#include "core_bridge/log_category.h"

#include "core_bridge/core_channel.h"

#include <QDebug>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace talv {

namespace {

// How long a child core that answered its shutdown may take to end before it is killed.
constexpr int childCleanUpMs = 1000;

} // namespace

CoreProcess::CoreProcess(QString corePath, std::unique_ptr<CoreHost> host, CoreChannel &channel,
                         QObject *parent)
    : QObject(parent), m_corePath(std::move(corePath)), m_host(std::move(host)), m_channel(channel)
{
    // The core run by the host is not our child: its end shows only in its connection's.
    connect(&m_channel, &CoreChannel::currentConnectionEnded, this, [this] {
        if (m_hostRunsCore)
            reportCoreEnded();
    });
}

CoreProcess::~CoreProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

qint64 CoreProcess::childPid() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

void CoreProcess::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    if (!m_stepRunning)
        runNextStep();
}

void CoreProcess::runNextStep()
{
    if (m_stepRunning || m_steps.empty())
        return;
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    m_stepRunning = true;
    const QPointer<CoreProcess> self(this);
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
        qCWarning(coreBridgeLog) << "core process step failed:" << error.what();
        finished();
    }
}

void CoreProcess::startCore(const QObject *context, Done<> done)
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

void CoreProcess::launchCore(Done<> done)
{
    if (!m_channel.isListening()) {
        qCWarning(coreBridgeLog, "core not started: the core server does not listen");
        done(failed(QStringLiteral("the core server does not listen")));
        return;
    }
    m_coreEnded = false;
    m_exitReported = false;
    m_hostRunsCore = false;
    m_channel.beginLaunch();
    const quint16 listenPort = m_channel.port();
    if (!m_host) {
        startChild(listenPort, std::move(done));
        return;
    }
    // The host replaces the core it runs: the previous core's connection is let go now, so its
    // end (which may come after the host has answered) is not taken for the new core's.
    m_channel.resetConnection();
    const QPointer<CoreProcess> self(this);
    m_host->startCore(m_corePath, listenPort, [self, listenPort, done](const Result<> &started) {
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

void CoreProcess::startChild(quint16 listenPort, Done<> done)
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
        std::string error;
        if (!m_childJob.add(process->processId(), &error))
            qCWarning(coreBridgeLog).noquote()
                << QStringLiteral("the core will not end with the client: %1")
                       .arg(QString::fromStdString(error));
        emit coreStarted(process->processId());
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, done, answered](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                const QString message = process->errorString();
                qCWarning(coreBridgeLog).noquote()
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
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus status) {
                qCDebug(coreBridgeLog).noquote()
                    << QStringLiteral("core ended (%1, code %2)")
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

void CoreProcess::reportCoreEnded()
{
    m_coreEnded = true;
    m_channel.coreGone("the core ended before it connected");
    if (m_exitReported)
        return;
    m_exitReported = true;
    emit coreExited();
}

void CoreProcess::killChild()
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

void CoreProcess::endChild(std::function<void()> then)
{
    QProcess *process = m_process;
    if (!process || process->state() == QProcess::NotRunning) {
        killChild();
        then();
        return;
    }
    auto over = std::make_shared<bool>(false);
    auto end = [self = QPointer<CoreProcess>(this), over, then = std::move(then)] {
        if (*over)
            return;
        *over = true;
        if (self)
            self->killChild();
        then();
    };
    connect(process, &QProcess::finished, this, end);
    QTimer::singleShot(childCleanUpMs, this, end);
}

void CoreProcess::stopCore(const QObject *context, Done<> done)
{
    Done<> tied = tiedTo(context, std::move(done));
    enqueue([this, tied](std::function<void()> finished) {
        stopNow([tied, finished] {
            tied(succeeded());
            finished();
        });
    });
}

void CoreProcess::stopNow(std::function<void()> done)
{
    const QPointer<CoreProcess> self(this);
    // From here on an end of the core is ours, not news.
    m_exitReported = true;
    auto finish = [self, done = std::move(done)](bool shuttingDown) {
        if (!self)
            return;
        self->m_channel.resetConnection();
        auto ended = [self, done] {
            if (!self)
                return;
            self->m_hostRunsCore = false;
            self->m_coreEnded = false;
            self->m_channel.endLaunch("the core was stopped");
            done();
        };
        if (shuttingDown)
            self->endChild(std::move(ended));
        else {
            self->killChild();
            ended();
        }
    };
    auto stopHost = [self, finish = std::move(finish)](bool shuttingDown) mutable {
        if (!self)
            return;
        if (self->m_host)
            // Whatever the host answers, its core is no longer ours to wait for.
            self->m_host->stopCore([finish = std::move(finish), shuttingDown](const Result<> &) {
                finish(shuttingDown);
            });
        else
            finish(shuttingDown);
    };
    // A core that has not connected yet cannot be asked to shut down: it is stopped at once.
    if (m_channel.launchPending()) {
        QTimer::singleShot(0, this,
                           [stopHost = std::move(stopHost)]() mutable { stopHost(false); });
        return;
    }
    m_channel.invoke<bool>(ActionMethod::shutdown).then(this, std::move(stopHost));
}

} // namespace talv
