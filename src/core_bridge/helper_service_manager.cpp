/*
 * Finds out the state of the Windows helper service, clears its port and installs it, by running
 * system programs and judging their exit codes and output. An installation chains these steps: the
 * status first, then the port, then one elevated command that depends on the status found. The
 * query and the clean-up run their programs on a worker thread and hand the result back to the
 * manager's thread. The work sent there captures a shared service control and copied values
 * instead of the manager, because it may outlast the manager.
 */
#include "core_bridge/helper_service_manager.h"
#include "core_bridge/log_category.h"

#include "base/app_path.h"
#include "base/timings.h"
#include "core_bridge/core_services.h"
#include "core_bridge/helper_service_client.h"
#include "platform/helper_service_command.h"
#include "platform/service_control.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace talv {

namespace {

// Runs `work` on a worker thread; `done` gets its result on `receiver`'s thread.
template <class T> void onWorker(QObject *receiver, std::function<Result<T>()> work, Done<T> done)
{
    // A child of the receiver: when the receiver is destroyed first, the watcher goes with it and
    // `done` is not called, though the work itself runs to its end.
    auto *watcher = new QFutureWatcher<Result<T>>(receiver);
    // Connected before setFuture, so that work which finishes at once is not missed.
    QObject::connect(watcher, &QFutureWatcher<Result<T>>::finished, receiver,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(watcher->future().result());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// What the worker learned from sc, carried to the manager's thread. `started` keeps "sc could not
// be run", a failure, apart from "not installed", which is a valid status.
struct QueryRun
{
    bool started = false;
    bool installed = false;
    bool running = false;
};

} // namespace

HelperServiceManager::HelperServiceManager(HelperServiceClient &client,
                                           std::unique_ptr<ServiceControl> control,
                                           QString helperProgram, QObject *parent)
    : QObject(parent), m_client(&client), m_control(std::move(control)),
      m_helperProgram(std::move(helperProgram))
{
}

HelperServiceManager::~HelperServiceManager() = default;

HelperServiceManager &HelperServiceManager::instance()
{
    return CoreServices::current().helperManager();
}

void HelperServiceManager::queryHelperService(const QObject *context,
                                              Done<WindowsHelperServiceStatus> done)
{
    done = tiedTo(context, std::move(done));
    // The worker's own share keeps the service control alive even if the manager is destroyed
    // during the run.
    std::shared_ptr<ServiceControl> control = m_control;
    onWorker<QueryRun>(
        this,
        [control] {
            const ProgramRun run = control->runSystemProgram("sc", {"query", serviceName});
            QueryRun query;
            // Each flag implies the one before it, so the checks below can go from the first to
            // the last. With exit code 0 and STOPPED in the output, started and installed are true
            // and running is false, which gives presence.
            query.started = run.started;
            query.installed = run.started && run.exitCode == 0;
            query.running = query.installed && run.output.find("RUNNING") != std::string::npos;
            return query;
        },
        [this, done](const Result<QueryRun> &run) {
            const QueryRun &query = *run;
            using Status = WindowsHelperServiceStatus;
            if (!query.started) {
                done(Result<Status>::failure(QStringLiteral("sc could not be run")));
                return;
            }
            if (!query.installed) {
                done(Status::none);
                return;
            }
            if (!query.running) {
                done(Status::presence);
                return;
            }
            // RUNNING from sc is not enough: a service that does not answer its ping counts as
            // present only, so an installation replaces it instead of leaving it as it is.
            m_client->ping(this, [done](const Result<bool> &answered) {
                done(*answered ? Status::running : Status::presence);
            });
        });
}

// Looks up which processes listen on the port, compares the program of each with the helper
// program and runs taskkill for those that match. An empty list is a success too: nobody listened,
// or only other programs did.
void HelperServiceManager::freeHelperPort(const QObject *context, Done<QList<qint64>> done)
{
    done = tiedTo(context, std::move(done));
    std::shared_ptr<ServiceControl> control = m_control;
    const std::string helper = utf8(QDir::toNativeSeparators(m_helperProgram));
    const QString native = QDir::toNativeSeparators(m_helperProgram);
    // The file name after the last separator of either kind: in C:\app\helper.exe that is index 6,
    // so the name starts at 7. Without a separator both searches give -1 and the whole text is the
    // name.
    const std::string helperName = utf8(native.mid(
        std::max(native.lastIndexOf(QLatin1Char('\\')), native.lastIndexOf(QLatin1Char('/'))) + 1));
    const std::uint16_t port = m_client->port();
    const qint64 self = QCoreApplication::applicationPid();
    onWorker<QList<qint64>>(
        this,
        [control, helper, helperName, port, self]() -> Result<QList<qint64>> {
            // The options make netstat list listening ports too, with numeric ports and the id of
            // the owning process.
            const ProgramRun netstat = control->runSystemProgram("netstat", {"-ano"});
            if (!netstat.started)
                return Result<QList<qint64>>::failure(QStringLiteral("netstat could not be run"));
            QList<qint64> ended;
            for (const std::int64_t pid :
                 HelperServiceCommand::listeningPids(netstat.output, port)) {
                const std::optional<ProcessImage> image = control->processImage(pid);
                // Only our own helper: never another program that happens to listen there.
                const bool ours =
                    pid != self && image &&
                    (image->path.empty() ? HelperServiceCommand::samePath(image->name, helperName)
                                         : HelperServiceCommand::samePath(image->path, helper));
                if (!ours) {
                    qCWarning(coreBridgeLog).noquote()
                        << QStringLiteral("helper port %1 is held by process %2 (%3), which is "
                                          "not the helper service: left running")
                               .arg(port)
                               .arg(pid)
                               .arg(image ? QString::fromStdString(
                                                image->path.empty() ? image->name : image->path)
                                          : QStringLiteral("unknown program"));
                    // A foreign listener is no failure: the loop goes on, and an installation that
                    // asked for the clean-up continues.
                    continue;
                }
                // /F ends the process by force, without asking it to close.
                const ProgramRun kill =
                    control->runSystemProgram("taskkill", {"/PID", std::to_string(pid), "/F"});
                // The failure takes the place of the list, so ids gathered in earlier rounds are
                // not reported.
                if (!kill.started)
                    return Result<QList<qint64>>::failure(
                        QStringLiteral("taskkill could not be run"));
                ended.append(pid);
            }
            return ended;
        },
        done);
}

// Only presence asks for the deletion of the old service first. A command that cannot be built
// becomes an empty text, which installHelperService takes as the sign not to launch anything.
QString HelperServiceManager::installParameters(WindowsHelperServiceStatus status) const
{
    const std::optional<std::string> parameters = HelperServiceCommand::installParameters(
        status == WindowsHelperServiceStatus::presence, serviceName,
        utf8(QDir::toNativeSeparators(m_helperProgram)), m_control->systemFolder());
    return parameters ? QString::fromStdString(*parameters) : QString();
}

void HelperServiceManager::installHelperService(const QObject *context, Done<bool> done)
{
    done = tiedTo(context, std::move(done));
    queryHelperService(this, [this, done](const Result<WindowsHelperServiceStatus> &status) {
        if (!status) {
            done(Result<bool>::failure(status.error()));
            return;
        }
        // Nothing to do, so there is neither a port clean-up nor an elevated command nor a wait.
        if (*status == WindowsHelperServiceStatus::running) {
            done(true);
            return;
        }
        // Copied, because the next callback runs after this one has returned and the result behind
        // `status` may be gone by then.
        const WindowsHelperServiceStatus found = *status;
        freeHelperPort(this, [this, found, done](const Result<QList<qint64>> &freed) {
            // Stops before anything elevated is started.
            if (!freed) {
                done(Result<bool>::failure(freed.error()));
                return;
            }
            const QString parameters = installParameters(found);
            // Stays false when no command could be built; `done` then still comes after the same
            // wait, with false.
            bool launched = false;
            if (parameters.isEmpty())
                qCWarning(coreBridgeLog).noquote()
                    << QStringLiteral("helper service not installed: its path cannot be used "
                                      "in a command: %1")
                           .arg(m_helperProgram);
            else
                launched = runElevated(parameters);
            // The manager is the timer's context: if it is destroyed during the wait, `done` is
            // not called.
            QTimer::singleShot(timings().helperInstallWait, this,
                               [done, launched] { done(launched); });
        });
    });
}

bool HelperServiceManager::runElevated(const QString &parameters)
{
    const std::int64_t code = m_control->runElevated("cmd.exe", utf8(parameters));
    qCDebug(coreBridgeLog).noquote()
        << QStringLiteral("[Windows] runas: cmd.exe %1 resultCode:%2").arg(parameters).arg(code);
    // The same limit as ShellExecute, where results above 32 mean success: 42 gives true, 32 and 5
    // give false.
    return code > 32;
}

} // namespace talv
