#pragma once

#include "base/done.h"
#include "base/package_info.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace talv {

class AppController;
class AppState;
class ClashConfig;
class Config;
class ConnectionSession;
class CoreInterface;
class LiveState;
class ProfileSteps;
class SystemManager;

// The process-wide state. Its core-facing part: the run state of the proxy core (start time and
// the once-a-second update tasks), the core's initialisation, the sending of the core
// configuration (with the TUN authorisation through the helper service), the reading back of
// groups and providers, and the restart of the core after the helper service was installed.
//
// Everything runs on the UI thread. Asynchronous operations end through a `done` callback tied to
// `context` (dropped when the context is destroyed first; a null context never drops it). The
// holders passed in are watched: an operation whose holder is destroyed meanwhile ends without
// touching it.
class GlobalState final : public QObject
{
    Q_OBJECT

public:
    // A task of the update passes; it runs to its end before the next one. A task that throws
    // ends its pass, and the passes stop until the next startUpdateTasks.
    using UpdateTask = std::function<void()>;

    // The one of the process, built by start-up (tests build their own). Its core, system
    // manager and profile steps are the process's own, fetched when first needed (so making the
    // state does not start the core).
    static GlobalState &instance();

    // A state of its own; each dependency left null is the process's own one, fetched at first
    // use. Dependencies are not owned and must outlive this object.
    explicit GlobalState(CoreInterface *core = nullptr, SystemManager *system = nullptr,
                         ProfileSteps *profiles = nullptr, QObject *parent = nullptr);
    ~GlobalState() override;

    [[nodiscard]] CoreInterface &core();
    [[nodiscard]] SystemManager &system();
    // The connection as the forms show it, over this run state.
    [[nodiscard]] ConnectionSession &session() const { return *m_session; }
    [[nodiscard]] ProfileSteps &profiles();
    void setProfileSteps(ProfileSteps *profiles) { m_profiles = profiles; }

    // --- the process ---

    // True only in the service worker of the phone form; start-up clears it.
    [[nodiscard]] bool isService() const { return m_isService; }
    void setIsService(bool service) { m_isService = service; }
    // The application's name, version and build number; set by start-up.
    [[nodiscard]] const PackageInfo &packageInfo() const { return m_packageInfo; }
    void setPackageInfo(const PackageInfo &info) { m_packageInfo = info; }
    // The application controller in use (the root of the screens sets it); null before.
    [[nodiscard]] AppController *appController() const;
    void setAppController(AppController *controller);

    // Selects `node` in the core's group `group` (the reply is not examined); then, when the
    // settings say so, closes the open connections (not waited for).
    void changeProxy(const Config &config, const QString &group, const QString &node,
                     const QObject *context, Done<> done);

    // --- run state ---

    // When the core was last started (local time); absent while stopped.
    [[nodiscard]] const std::optional<QDateTime> &startTime() const { return m_startTime; }
    // The start time is present and lies before now.
    [[nodiscard]] bool isStart() const;
    [[nodiscard]] const QList<UpdateTask> &updateTasks() const { return m_updateTasks; }
    // The 1 s timer of the update tasks is pending.
    [[nodiscard]] bool updateTimerPending() const;
    // The TUN switch of the configuration last sent to the core.
    [[nodiscard]] bool lastTunEnable() const { return m_lastTunEnable; }
    // The current profile file's modification time (µs since the epoch) at the last send.
    [[nodiscard]] const std::optional<qint64> &lastProfileModified() const
    {
        return m_lastProfileModified;
    }

    // Starts the core's listener, then the update passes with `tasks` (when given they replace
    // the kept ones), then sets the start time when it is absent. A core that has ended is first
    // started again and configured wholly (initCore with the holders in use). Fails, with nothing
    // started, when the core cannot be started or configured or its listener answers false.
    void startCore(std::optional<QList<UpdateTask>> tasks, const QObject *context, Done<> done);
    // The holders that a restarted core is configured from (initCore sets them too).
    void useHolders(AppState &appState, ClashConfig &clashConfig, Config &config);
    // Clears the start time, stops the core's listener, then the update passes.
    void handleStop(const QObject *context, Done<> done);
    // Restarts the core process (after the helper service was installed), initialises it again
    // and, when the run state is started, starts it again with the kept tasks.
    void restartCore(AppState &appState, ClashConfig &clashConfig, Config &config,
                     const QObject *context, Done<> done);

    // --- update passes ---

    // When no timer is pending: `tasks` (when given) replace the kept ones, one pass runs, and the
    // next pass is armed for timings().updateTaskInterval after it ended. When a timer is pending
    // or a pass runs, nothing happens (given tasks replace the kept ones for the next pass).
    void startUpdateTasks(std::optional<QList<UpdateTask>> tasks = std::nullopt);
    // One pass: each task in order. Nothing when a timer is pending. False when a task failed.
    bool runUpdateTasks();
    // Cancels a pending timer.
    void stopUpdateTasks();

    // --- the core's configuration ---

    // updateCoreInit, then applyProfile.
    void initCore(AppState &appState, ClashConfig &clashConfig, Config &config,
                  const QObject *context, Done<> done);
    // AppState.isInit from the core; initialises the core when it is not yet.
    void updateCoreInit(AppState &appState, const QObject *context, Done<> done);
    // Garbage collection (not waited for), the full configuration, then groups and providers.
    void applyProfile(AppState &appState, ClashConfig &clashConfig, Config &config,
                      const QObject *context, Done<> done);
    // Sends the configuration: checks the current profile's file, asks for the TUN
    // authorisation when TUN is being switched on, switches the core's log, sends the update.
    // Fails with the core's error text (or the profile check's error).
    void updateClashConfig(AppState &appState, ClashConfig &clashConfig, Config &config,
                           bool isPatch, const QObject *context, Done<> done);
    void updateGroups(AppState &appState, const QObject *context, Done<> done);
    void updateProviders(AppState &appState, const QObject *context, Done<> done);
    // Adds the core's traffic sample, then sets the total.
    void updateTraffic(LiveState &liveState, const QObject *context, Done<> done);

signals:
    // The core ended on its own (exit or crash) while the run state was started: the run state
    // has been stopped here. The application controller connects this to its stop (live data
    // cleared, UI no longer "connected") and the system proxy facade's stopProxy.
    void coreLost();
    // The start time was set or cleared (the run state started or stopped).
    void runStateChanged();

private:
    void connectCoreService();
    void handleCoreExited();
    void sendConfiguration(const QPointer<AppState> &appState,
                           const QPointer<ClashConfig> &clashConfig, const QPointer<Config> &config,
                           bool isPatch, bool tunEnable, const QObject *context, Done<> done);

    bool m_isService = false;
    PackageInfo m_packageInfo;
    QPointer<AppController> m_appController;

    CoreInterface *m_core;
    SystemManager *m_system;
    ProfileSteps *m_profiles;
    std::unique_ptr<ProfileSteps> m_ownProfiles;
    bool m_coreConnected = false;

    QTimer *m_updateTimer;
    ConnectionSession *m_session;
    std::optional<QDateTime> m_startTime;
    QList<UpdateTask> m_updateTasks;
    bool m_passRunning = false;
    bool m_lastTunEnable = false;
    std::optional<qint64> m_lastProfileModified;
    bool m_coreLostPending = false;
    QPointer<AppState> m_appState;
    QPointer<ClashConfig> m_clashConfig;
    QPointer<Config> m_config;
};

} // namespace talv
