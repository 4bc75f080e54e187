#include "control/global_state.h"
#include "control/log_category.h"

#include "control/app_controller.h"
#include "control/connection_session.h"

#include "base/timings.h"
#include "control/profile_steps.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/system_manager.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "records/service_slot.h"
#include "records/update_config_params.h"

#include <QDebug>
#include <QTimer>

namespace talv {

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

GlobalState &GlobalState::instance()
{
    return ServiceSlot<GlobalState>::get("GlobalState");
}

GlobalState::GlobalState(CoreInterface *core, SystemManager *system, ProfileSteps *profiles,
                         QObject *parent)
    : QObject(parent), m_core(core), m_system(system), m_profiles(profiles),
      m_updateTimer(new QTimer(this)), m_session(new ConnectionSession(*this, this))
{
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setTimerType(Qt::PreciseTimer);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { startUpdateTasks(); });
    if (m_core)
        connectCoreService();
}

GlobalState::~GlobalState() = default;

CoreInterface &GlobalState::core()
{
    if (!m_core) {
        m_core = &CoreInterface::instance();
        connectCoreService();
    }
    return *m_core;
}

SystemManager &GlobalState::system()
{
    if (!m_system)
        m_system = &SystemManager::instance();
    return *m_system;
}

ProfileSteps &GlobalState::profiles()
{
    if (!m_profiles) {
        if (!m_ownProfiles)
            m_ownProfiles = std::make_unique<LocalProfileSteps>();
        m_profiles = m_ownProfiles.get();
    }
    return *m_profiles;
}

void GlobalState::connectCoreService()
{
    if (m_coreConnected)
        return;
    m_coreConnected = true;
    connect(&m_core->service(), &CoreService::coreExited, this, &GlobalState::handleCoreExited);
}

void GlobalState::handleCoreExited()
{
    // A new core knows nothing of what the old one was given.
    if (m_appState)
        m_appState->setIsInit(false);
    if (!m_startTime && !m_updateTimer->isActive())
        return;
    qCWarning(controlLog, "core ended on its own: run state stopped");
    // The core is gone: its listener needs no stop request (a late one would reach the next core).
    m_startTime.reset();
    stopUpdateTasks();
    emit coreLost();
    emit runStateChanged();
}

// --- the process ---

AppController *GlobalState::appController() const
{
    return m_appController.data();
}

void GlobalState::setAppController(AppController *controller)
{
    m_appController = controller;
}

void GlobalState::changeProxy(const Config &config, const QString &group, const QString &node,
                              const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    const bool closeConnections = config.appSetting().closeConnections;
    ChangeProxyParams params;
    params.groupName = group;
    params.proxyName = node;
    core().changeProxy(params, this, [this, closeConnections, done](const Result<QString> &) {
        if (closeConnections)
            core().closeConnections();
        done(succeeded());
    });
}

// --- run state ---

bool GlobalState::isStart() const
{
    return m_startTime && *m_startTime < QDateTime::currentDateTime();
}

bool GlobalState::updateTimerPending() const
{
    return m_updateTimer->isActive();
}

void GlobalState::useHolders(AppState &appState, ClashConfig &clashConfig, Config &config)
{
    m_appState = &appState;
    m_clashConfig = &clashConfig;
    m_config = &config;
}

void GlobalState::startCore(std::optional<QList<UpdateTask>> tasks, const QObject *context,
                            Done<> done)
{
    done = tiedTo(context, std::move(done));
    auto listen = [this, tasks = std::move(tasks), done] {
        core().startListener(this, [this, tasks, done](const Result<bool> &listening) {
            if (!*listening) {
                qCWarning(controlLog, "core start failed: the listener did not start");
                // The core answers false when the port cannot be opened, mostly because another
                // program holds it; the user can act on the port's number.
                done(failed(m_clashConfig
                                ? QStringLiteral("The proxy port %1 could not be opened; another "
                                                 "program may be using it.")
                                      .arg(m_clashConfig->mixedPort())
                                : QStringLiteral("the core did not start its listener")));
                return;
            }
            qCDebug(controlLog).noquote() << QStringLiteral("准备开启vpn！！！！！！！！");
            qCDebug(controlLog).noquote() << QStringLiteral("start vpn 的结果：null");
            startUpdateTasks(tasks);
            if (!m_startTime) {
                m_startTime = QDateTime::currentDateTime();
                emit runStateChanged();
            }
            done(succeeded());
        });
    };
    CoreService &service = core().service();
    if (!service.coreHasEnded()) {
        listen();
        return;
    }
    // The core ended on its own since it was started: a new one knows nothing yet, so it is
    // started and configured like the first before its listener is asked for.
    if (!m_appState || !m_clashConfig || !m_config) {
        done(failed(QStringLiteral("the core has ended and nothing can configure a new one")));
        return;
    }
    const QPointer<AppState> app = m_appState;
    const QPointer<ClashConfig> clash = m_clashConfig;
    const QPointer<Config> conf = m_config;
    service.startCore(this, [this, app, clash, conf, listen, done](const Result<> &started) {
        if (!started) {
            done(started);
            return;
        }
        if (!app || !clash || !conf) {
            done(failed(QStringLiteral("the configuration holders are gone")));
            return;
        }
        initCore(*app, *clash, *conf, this, [this, app, listen, done](const Result<> &configured) {
            if (!configured) {
                done(configured);
                return;
            }
            if (!app || !app->isInit()) {
                done(failed(QStringLiteral("the core was not initialised")));
                return;
            }
            listen();
        });
    });
}

void GlobalState::handleStop(const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    if (std::exchange(m_startTime, std::nullopt))
        emit runStateChanged();
    core().stopListener(this, [this, done](const Result<> &) {
        // A start that completed while this stop was on its way owns the loop now.
        if (!m_startTime)
            stopUpdateTasks();
        done(succeeded());
    });
}

void GlobalState::restartCore(AppState &appState, ClashConfig &clashConfig, Config &config,
                              const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<AppState> app(&appState);
    QPointer<ClashConfig> clash(&clashConfig);
    QPointer<Config> conf(&config);
    core().service().startCore(this, [this, app, clash, conf, done](const Result<> &started) {
        if (!started) {
            done(started);
            return;
        }
        if (!app || !clash || !conf) {
            done(failed(QStringLiteral("the configuration holders are gone")));
            return;
        }
        initCore(*app, *clash, *conf, this, [this, done](const Result<> &initialised) {
            if (!initialised || !isStart()) {
                done(initialised);
                return;
            }
            startCore(std::nullopt, this, done);
        });
    });
}

// --- update passes ---

void GlobalState::startUpdateTasks(std::optional<QList<UpdateTask>> tasks)
{
    if (m_updateTimer->isActive())
        return;
    if (tasks)
        m_updateTasks = std::move(*tasks);
    // One loop only: a call from inside a pass (a task that starts the run state) leaves the
    // arming to the pass that runs.
    if (m_passRunning)
        return;
    if (!runUpdateTasks())
        return;
    m_updateTimer->start(timings().updateTaskInterval);
}

bool GlobalState::runUpdateTasks()
{
    if (m_updateTimer->isActive() || m_passRunning)
        return true;
    m_passRunning = true;
    const QList<UpdateTask> tasks = m_updateTasks;
    bool ok = true;
    for (const UpdateTask &task : tasks) {
        try {
            if (task)
                task();
        } catch (const std::exception &error) {
            qCWarning(controlLog).noquote()
                << QStringLiteral("update task failed: %1").arg(errorText(error));
            ok = false;
            break;
        } catch (...) {
            qCWarning(controlLog, "update task failed");
            ok = false;
            break;
        }
    }
    m_passRunning = false;
    return ok;
}

void GlobalState::stopUpdateTasks()
{
    m_updateTimer->stop();
}

// --- the core's configuration ---

void GlobalState::initCore(AppState &appState, ClashConfig &clashConfig, Config &config,
                           const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    useHolders(appState, clashConfig, config);
    QPointer<AppState> app(&appState);
    QPointer<ClashConfig> clash(&clashConfig);
    QPointer<Config> conf(&config);
    updateCoreInit(appState, this, [this, app, clash, conf, done](const Result<> &) {
        if (!app || !clash || !conf) {
            done(failed(QStringLiteral("the configuration holders are gone")));
            return;
        }
        applyProfile(*app, *clash, *conf, this, done);
    });
}

void GlobalState::updateCoreInit(AppState &appState, const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<AppState> app(&appState);
    core().getIsInit(this, [this, app, done](const Result<bool> &isInit) {
        if (app)
            app->setIsInit(*isInit);
        if (*isInit) {
            done(succeeded());
            return;
        }
        core().initCore(this, [app, done](const Result<bool> &initialised) {
            if (app)
                app->setIsInit(*initialised);
            done(succeeded());
        });
    });
}

void GlobalState::applyProfile(AppState &appState, ClashConfig &clashConfig, Config &config,
                               const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<AppState> app(&appState);
    core().forceGc();
    updateClashConfig(appState, clashConfig, config, false, this,
                      [this, app, done](const Result<> &sent) {
                          if (!sent || !app) {
                              done(sent);
                              return;
                          }
                          updateGroups(*app, this, [this, app, done](const Result<> &groups) {
                              if (!groups || !app) {
                                  done(groups);
                                  return;
                              }
                              updateProviders(*app, this, done);
                          });
                      });
}

void GlobalState::updateClashConfig(AppState &appState, ClashConfig &clashConfig, Config &config,
                                    bool isPatch, const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<AppState> app(&appState);
    QPointer<ClashConfig> clash(&clashConfig);
    QPointer<Config> conf(&config);

    auto afterCheck = [this, app, clash, conf, isPatch, done](const Result<> &checked) {
        if (!checked) {
            done(checked);
            return;
        }
        if (!app || !clash || !conf) {
            done(failed(QStringLiteral("the configuration holders are gone")));
            return;
        }
        const bool tunEnable = clash->tun().enable;
        if (tunEnable == m_lastTunEnable || m_lastTunEnable) {
            sendConfiguration(app, clash, conf, isPatch, tunEnable, this, done);
            return;
        }
        // TUN is being switched on: the core needs the helper service's rights.
        system().authorizeCore(
            this, [this, app, clash, conf, isPatch, done](const Result<AuthorizeCode> &authorized) {
                const AuthorizeCode code = *authorized;
                if (!app || !clash || !conf) {
                    done(failed(QStringLiteral("the configuration holders are gone")));
                    return;
                }
                switch (code) {
                case AuthorizeCode::error: {
                    // Turned off in the configuration itself, so the user sees it off and is not
                    // asked again at every send.
                    qCWarning(controlLog, "TUN authorisation failed: TUN switched off");
                    Tun tun = clash->tun();
                    tun.enable = false;
                    clash->setTun(tun);
                    sendConfiguration(app, clash, conf, isPatch, false, this, done);
                    return;
                }
                case AuthorizeCode::success:
                    m_lastTunEnable = clash->tun().enable;
                    restartCore(*app, *clash, *conf, this, done);
                    return;
                case AuthorizeCode::none:
                    sendConfiguration(app, clash, conf, isPatch, clash->tun().enable, this, done);
                    return;
                }
            });
    };

    const std::optional<Profile> current = config.currentProfile();
    if (!current) {
        afterCheck(succeeded());
        return;
    }
    profiles().check(*current, this, afterCheck);
}

void GlobalState::sendConfiguration(const QPointer<AppState> &, const QPointer<ClashConfig> &clash,
                                    const QPointer<Config> &conf, bool isPatch, bool tunEnable,
                                    const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    // The working copy: what the core gets, whatever the holder does meanwhile.
    const std::unique_ptr<ClashConfig> working = clash->copy();
    if (working->tun().enable != tunEnable) {
        Tun tun = working->tun();
        tun.enable = tunEnable;
        working->setTun(tun);
    }
    if (conf->appSetting().openLogs)
        core().startLog();
    else
        core().stopLog();
    // The parameters are written into the request at once, while the copy lives.
    const UpdateConfigParams params = UpdateConfigParams::fromConfig(*conf, *working, isPatch);
    core().updateConfig(params, this, [this, conf, tunEnable, done](const Result<QString> &answer) {
        const QString &reply = *answer;
        if (!reply.isEmpty()) {
            done(failed(reply));
            return;
        }
        m_lastTunEnable = tunEnable;
        std::optional<Profile> current;
        if (conf)
            current = conf->currentProfile();
        m_lastProfileModified =
            current ? profiles().fileModified(*current) : std::optional<qint64>();
        done(succeeded());
    });
}

void GlobalState::updateGroups(AppState &appState, const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<AppState> app(&appState);
    core().getProxies(this, [app, done](const Result<QList<Group>> &groups) {
        if (!groups) {
            done(groups.error());
            return;
        }
        if (app)
            app->setGroups(*groups);
        done(succeeded());
    });
}

void GlobalState::updateProviders(AppState &appState, const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<AppState> app(&appState);
    core().getExternalProviders(this,
                                [app, done](const Result<QList<ExternalProvider>> &providers) {
                                    if (!providers) {
                                        done(providers.error());
                                        return;
                                    }
                                    if (app)
                                        app->setProviders(*providers);
                                    done(succeeded());
                                });
}

void GlobalState::updateTraffic(LiveState &liveState, const QObject *context, Done<> done)
{
    done = tiedTo(context, std::move(done));
    QPointer<LiveState> live(&liveState);
    core().getTraffic(this, [this, live, done](const Result<Traffic> &sample) {
        if (!sample) {
            done(sample.error());
            return;
        }
        if (live)
            live->addTraffic(*sample);
        core().getTotalTraffic(this, [live, done](const Result<Traffic> &total) {
            if (!total) {
                done(total.error());
                return;
            }
            if (live)
                live->setTotalTraffic(*total);
            done(succeeded());
        });
    });
}

} // namespace talv
