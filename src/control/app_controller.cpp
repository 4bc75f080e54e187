#include "control/app_controller.h"
#include "control/account_flows.h"
#include "control/log_category.h"

#include "base/app_path.h"
#include "base/debouncer.h"
#include "base/preferences_store.h"
#include "base/step_chain.h"
#include "base/timings.h"
#include "control/connection_session.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "control/profile_manager.h"
#include "control/profile_services.h"
#include "control/profile_steps.h"
#include "control/ui_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/system_proxy_manager.h"
#include "core_bridge/system_proxy_plugin.h"
#include "platform/code_scanners.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/subscription_api.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <array>

namespace talv {

namespace {

std::optional<QString> errorOf(const Result<> &status)
{
    return status.ok() ? std::nullopt : std::optional<QString>(status.error().message);
}

// An outside address as the user is to read it: characters that draw nothing or change the
// direction of the text around them (controls, format marks such as the bidirectional
// overrides, separators other than the plain blank) are written as "[U+XXXX]", so that the text
// confirmed is the address used.
QString visibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        const bool pair =
            QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        bool hidden = QChar::isSurrogate(code) && !pair;
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            hidden = true;
            break;
        case QChar::Separator_Space:
            hidden = code != U' ';
            break;
        default:
            break;
        }
        if (hidden)
            out += QStringLiteral("[U+%1]").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += pair ? text.mid(i, 2) : QString(text.at(i));
        if (pair)
            ++i;
    }
    return out;
}

} // namespace

AppController::AppController(const AppHolders &holders, GlobalState &state, QObject *parent)
    : QObject(parent), m_holders(holders), m_state(&state), m_startTimer(new QTimer(this))
{
    m_startTimer->setSingleShot(true);
    m_startTimer->setTimerType(Qt::PreciseTimer);
    connect(m_state, &GlobalState::coreLost, this, &AppController::onCoreLost);
    m_state->session().setController(this);
    if (holders.appState && holders.clashConfig && holders.config)
        m_state->useHolders(*holders.appState, *holders.clashConfig, *holders.config);
}

void AppController::cancelScheduledStart()
{
    m_startTimer->stop();
}

void AppController::scheduleStart(std::chrono::milliseconds delay, std::function<void()> start)
{
    if (m_exiting)
        return;
    m_startTimer->disconnect(this);
    connect(m_startTimer, &QTimer::timeout, this, [start = std::move(start)] { start(); });
    m_startTimer->start(delay);
}

AppController::~AppController() = default;

void AppController::init(Done<> done)
{
    done = tiedTo(this, std::move(done));
    QPointer<AppController> self(this);
    StepChain chain;
    chain
        .then(QStringLiteral("preferences"),
              [self](const StepChain::Next &next) {
                  self->checkPreferences([next](const Result<> &) { next(std::nullopt); });
              })
        .then(QStringLiteral("core"),
              [self](const StepChain::Next &next) {
                  const AppHolders &h = self->m_holders;
                  self->state().initCore(*h.appState, *h.clashConfig, *h.config, self,
                                         [next](const Result<> &status) { next(errorOf(status)); });
              })
        .then(QStringLiteral("run state"),
              [self](const StepChain::Next &next) {
                  self->restoreStatus([next](const Result<> &status) { next(errorOf(status)); });
              })
        .thenSync(QStringLiteral("window"), [self] {
            if (DesktopShell *shell = DesktopShell::current())
                shell->updateAutoLaunch(self->m_holders.config->appSetting().autoLaunch);
            self->autoUpdateProfiles();
            if (DesktopShell *shell = DesktopShell::current()) {
                if (self->m_holders.config->appSetting().silentLaunch)
                    shell->hideToTray();
                else
                    shell->show();
            }
        });
    chain.run(this, [done](std::optional<StepFailure> failure) {
        done(failure ? failed(failure->step + QStringLiteral(": ") + failure->error) : succeeded());
    });
}

void AppController::checkPreferences(Done<> done)
{
    done = tiedTo(this, std::move(done));
    if (PreferencesStore::instance().isLoaded()) {
        done(succeeded());
        return;
    }
    QPointer<AppController> self(this);
    const auto answered = [self](std::optional<bool> confirmed) {
        if (confirmed.value_or(false)) {
            const QString file = AppPath::preferencesFile();
            if (QFile::exists(file) && !QFile::remove(file))
                qCWarning(controlLog).noquote() << "[App] cannot delete" << file;
        }
        if (self)
            self->handleExit();
        else
            endProcess();
    };
    UiServices *ui = UiServices::current();
    if (!ui) {
        answered(std::nullopt);
        return;
    }
    ui->showConfirmDialog(
        ui->message(QStringLiteral("tip"), QStringLiteral("tip")),
        ui->message(QStringLiteral("The cache is corrupt. Do you want to clear it?"),
                    QStringLiteral("cacheCorrupt")),
        answered);
}

void AppController::restoreStatus(Done<> done)
{
    done = tiedTo(this, std::move(done));
    const bool started = state().isStart() || m_holders.config->appSetting().autoRun;
    updateStatus(started, [this, started, done](const Result<> &status) {
        if (!started)
            addCheckIpNum();
        done(status);
    });
}

void AppController::updateStatus(bool start, Done<> done)
{
    done = tiedTo(this, std::move(done));
    GlobalState &global = state();
    QPointer<AppController> self(this);
    if (!start) {
        global.handleStop(this, [self, done](const Result<> &) {
            self->state().core().resetTraffic();
            LiveState &live = *self->m_holders.liveState;
            live.setTraffics(QList<Traffic>());
            live.setTotalTraffic(Traffic::create());
            live.setRunTime(std::nullopt);
            self->addCheckIpNum();
            done(succeeded());
        });
        return;
    }
    const QList<GlobalState::UpdateTask> tasks{[self] {
                                                   if (self)
                                                       self->updateRunTime();
                                               },
                                               [self] {
                                                   if (self)
                                                       self->updateTraffic();
                                               }};
    if (m_exiting) {
        QTimer::singleShot(0, this,
                           [done] { done(failed(QStringLiteral("the client is exiting"))); });
        return;
    }
    global.startCore(tasks, this, [self, done](const Result<> &started) {
        if (!started) {
            qCWarning(controlLog).noquote() << "[App] the start failed:" << started.error().message;
            // Nothing may look connected: the run state and its live data go as in a stop.
            self->updateStatus(false, [done, started](const Result<> &) { done(started); });
            return;
        }
        const Config &config = *self->m_holders.config;
        QStringList profiles;
        for (const Profile &profile : config.profiles())
            profiles << profile.toText();
        qCDebug(controlLog).noquote() << QStringLiteral("SDLog:当前的profile：[") +
                                             profiles.join(QStringLiteral(", ")) + QLatin1Char(']');
        if (const std::optional<Profile> current = config.getCurrentProfile()) {
            GlobalState &global = self->state();
            const std::optional<qint64> modified = global.profiles().fileModified(*current);
            const std::optional<qint64> &last = global.lastProfileModified();
            if (modified && last && *last < *modified) {
                self->applyProfileDebounced();
                done(succeeded());
                return;
            }
        }
        self->addCheckIpNum();
        done(succeeded());
    });
}

void AppController::toggleStart()
{
    updateStatus(!m_holders.liveState->runTime().has_value());
}

void AppController::cycleMode()
{
    static constexpr std::array<Mode, 3> order{Mode::rule, Mode::global, Mode::direct};
    const Mode current = m_holders.clashConfig->mode();
    std::size_t index = 0;
    while (index < order.size() && order[index] != current)
        ++index;
    m_holders.clashConfig->setMode(order[(index + 1) % order.size()]);
}

void AppController::toggleTun()
{
    Tun tun = m_holders.clashConfig->tun();
    tun.enable = !tun.enable;
    m_holders.clashConfig->setTun(tun);
}

void AppController::toggleSystemProxy()
{
    NetworkProps props = m_holders.config->networkProps();
    props.systemProxy = !props.systemProxy;
    m_holders.config->setNetworkProps(props);
}

void AppController::changeProxy(const QString &group, const QString &node, Done<> done)
{
    done = tiedTo(this, std::move(done));
    state().changeProxy(*m_holders.config, group, node, this, [this, done](const Result<> &) {
        qCDebug(controlLog).noquote()
            << QStringLiteral("config: ") + (m_holders.config->appSetting().closeConnections
                                                 ? QStringLiteral("true")
                                                 : QStringLiteral("false"));
        addCheckIpNum();
        done(succeeded());
    });
}

void AppController::applyProfile(Done<> done)
{
    done = tiedTo(this, std::move(done));
    const AppHolders &h = m_holders;
    state().applyProfile(
        *h.appState, *h.clashConfig, *h.config, this, [this, done](const Result<> &status) {
            if (!status.ok())
                qCWarning(controlLog).noquote() << "[App] apply profile:" << status.error().message;
            addCheckIpNum();
            done(status);
        });
}

void AppController::applyProfileDebounced()
{
    if (ProfileServices *profiles = ProfileServices::instance())
        profiles->manager().applyProfileDebounced();
}

void AppController::autoUpdateProfiles()
{
    if (ProfileServices *profiles = ProfileServices::instance())
        profiles->manager().autoUpdateProfiles();
}

void AppController::updateProfile(const Profile &profile, Done<> done)
{
    done = tiedTo(this, std::move(done));
    ProfileServices *profiles = ProfileServices::instance();
    if (!profiles) {
        done(failed(QStringLiteral("the profile machinery is not there yet")));
        return;
    }
    profiles->manager().updateProfile(profile, [done](const std::optional<QString> &error) {
        done(error ? failed(*error) : succeeded());
    });
}

void AppController::refreshServiceProfile(Done<> done)
{
    done = tiedTo(this, std::move(done));
    ProfileServices *profiles = ProfileServices::instance();
    if (!profiles) {
        done(failed(QStringLiteral("the profile machinery is not there yet")));
        return;
    }
    // The manager tells the controller in use (profileRefreshed) once the profile is applied.
    profiles->manager().refreshServiceProfile(AccountState::instance().subscriptionLink(),
                                              [done](const std::optional<QString> &error) {
                                                  done(error ? failed(*error) : succeeded());
                                              });
}

void AppController::importServiceProfile(Done<> done, ApiClient *api)
{
    done = tiedTo(this, std::move(done));
    auto *subscriptions = new SubscriptionApi(api ? *api : ApiClient::instance(), this);
    QPointer<AppController> self(this);
    subscriptions->fetchSubscriptionLink([self, subscriptions, done](const Result<QString> &link) {
        subscriptions->deleteLater();
        if (!self)
            return;
        if (!link.ok()) {
            done(failed(QStringLiteral("the subscription link could not be had")));
            return;
        }
        AccountState::instance().setSubscriptionLink(subscriptions->rewriteSubscriptionHost(*link));
        self->refreshServiceProfile([done](const Result<> &status) {
            if (status.ok())
                qCDebug(controlLog).noquote() << QStringLiteral("SD：发送订阅代理的通知**********");
            done(status);
        });
    });
}

void AppController::addCheckIpNum()
{
    QPointer<AppState> appState = m_holders.appState;
    Debouncer::instance().call(DebounceTag::addCheckIpNum, appState, [appState] {
        if (appState)
            appState->setCheckIpNum(appState->checkIpNum() + 1);
    });
}

void AppController::savePreferences()
{
    Debouncer::instance().call(DebounceTag::savePreferences, [] {});
}

void AppController::updateRunTime()
{
    const std::optional<QDateTime> &start = state().startTime();
    if (!start) {
        m_holders.liveState->setRunTime(std::nullopt);
        return;
    }
    const qint64 now = QDateTime::currentDateTime().toMSecsSinceEpoch();
    m_holders.liveState->setRunTime(now - start->toMSecsSinceEpoch());
}

void AppController::updateTraffic()
{
    state().updateTraffic(*m_holders.liveState, this, [](const Result<> &status) {
        if (!status.ok())
            qCWarning(controlLog).noquote() << "[App] traffic:" << status.error().message;
    });
    emit trafficUpdated();
}

void AppController::setDelay(const Delay &delay)
{
    m_holders.appState->setDelay(delay);
}

void AppController::changeMode(Mode mode)
{
    m_holders.clashConfig->setMode(mode);
    if (mode == Mode::global)
        m_holders.config->updateCurrentGroupName(QStringLiteral("GLOBAL"));
    else if (mode == Mode::rule)
        m_holders.config->updateCurrentGroupName(QStringLiteral("Proxy"));
    addCheckIpNum();
}

QString AppController::effectiveTestUrl(const QString &url) const
{
    return url.isEmpty() ? m_holders.config->appSetting().testUrl : url;
}

std::optional<qint64> AppController::latencyFor(const QString &name,
                                                const std::optional<QString> &url) const
{
    const AppState &appState = *m_holders.appState;
    const QString node = appState.resolveProxyName(name);
    // A share of the URL's node map, read by value: a later result may change or replace the
    // map the holder keeps, never this one while it is shared.
    const std::shared_ptr<const LatencyMap> latencies =
        appState.delayMap().value(url.value_or(QString()));
    return latencies ? latencies->value(node) : std::nullopt;
}

void AppController::onProfileLink(const QString &address, Done<> done)
{
    done = tiedTo(this, std::move(done));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(controlLog).noquote()
            << "[App] a profile link's address is not an http or https address";
        done(failed(QStringLiteral("not an http or https address")));
        return;
    }
    UiServices *ui = UiServices::current();
    if (!ui) {
        done(failed(QStringLiteral("no dialog to confirm the profile link")));
        return;
    }
    const auto text = [ui](const char *english, const char *key) {
        return ui->message(QString::fromLatin1(english), QString::fromLatin1(key));
    };
    const QString title = text("Add", "add") + text("Profile", "profile");
    // The dialog's content is rich text: the address, outside input, is shown as plain text.
    const QString plain = text("Do you want to pass", "doYouWantToPass") + QLatin1Char(' ') +
                          visibleText(address) + QLatin1Char(' ') + text("Create", "create") +
                          text("Profile", "profile");
    const QString content = plain.toHtmlEscaped();
    QPointer<AppController> self(this);
    ui->showConfirmDialog(title, content, [self, address, done](std::optional<bool> confirmed) {
        if (!self || !confirmed.value_or(false)) {
            done(succeeded());
            return;
        }
        self->showFirstPage();
        ProfileServices *profiles = ProfileServices::instance();
        if (!profiles) {
            done(failed(QStringLiteral("the profile machinery is not there yet")));
            return;
        }
        profiles->manager().importSubscription(
            address, [self, done](const Result<Profile> &result) {
                if (!result) {
                    qCWarning(controlLog).noquote()
                        << "[App] the linked profile:" << result.error().message;
                    done(result.error());
                    return;
                }
                if (!self) {
                    done(succeeded());
                    return;
                }
                self->applyProfile(done);
            });
    });
}

void AppController::addProfileFromQrImage(Done<> done, std::optional<QString> picture)
{
    done = tiedTo(this, std::move(done));
    if (picture) {
        readQrImage(*picture, std::move(done));
        return;
    }
    UiServices *ui = UiServices::current();
    if (!ui) {
        done(succeeded());
        return;
    }
    QPointer<AppController> self(this);
    ui->pickImage([self, done](const std::optional<QString> &picked) {
        if (!self || !picked) {
            done(succeeded());
            return;
        }
        self->readQrImage(*picked, done);
    });
}

void AppController::readQrImage(const QString &picture, Done<> done)
{
    const auto refuse = [done](const QString &why) {
        qCInfo(controlLog).noquote() << "[App] the QR picture gives no profile address:" << why;
        QString text = QStringLiteral("Please upload a valid QR code");
        if (UiServices *ui = UiServices::current()) {
            text = ui->message(text, QStringLiteral("pleaseUploadValidQrcode"));
            ui->showToast(text);
        }
        done(failed(text));
    };
    CodeScanners *scanners = CodeScanners::current();
    if (!scanners) {
        refuse(QStringLiteral("no code scanner"));
        return;
    }
    QPointer<AppController> self(this);
    scanners->readPicture(picture, this, [self, done, refuse](const Result<QStringList> &codes) {
        if (!codes) {
            refuse(codes.error().message);
            return;
        }
        if (codes->isEmpty()) {
            refuse(QStringLiteral("the picture holds no QR code"));
            return;
        }
        const QString text = codes->first();
        static const QRegularExpression link(QStringLiteral("^(http|https|ftp)://"));
        if (!link.match(text).hasMatch()) {
            refuse(QStringLiteral("the code is not a link"));
            return;
        }
        // Profiles are downloaded over http and https only.
        if (text.startsWith(QLatin1String("ftp:"))) {
            refuse(QStringLiteral("an ftp address cannot be downloaded"));
            return;
        }
        if (self)
            self->onProfileLink(text, done);
    });
}

void AppController::showFirstPage()
{
    if (UiServices *ui = UiServices::current())
        ui->showFirstPage();
}

void AppController::updateTray(bool focus)
{
    if (DesktopShell *shell = DesktopShell::current())
        shell->updateTrayMenu(*m_holders.liveState, *m_holders.appState, focus);
}

void AppController::handleClose()
{
    if (m_holders.config->appSetting().minimizeOnExit) {
        savePreferences();
        if (DesktopShell *shell = DesktopShell::current())
            shell->hideToTray();
        return;
    }
    handleExit();
}

void AppController::handleExit()
{
    if (m_exiting)
        return;
    m_exiting = true;
    // A connect still waiting for its turn would switch the proxy on after the switch-off.
    m_startTimer->stop();
    QPointer<AppController> self(this);
    // The steps before the system proxy is switched off: any failure skips the rest of them,
    // never the switch-off.
    StepChain before;
    before
        .then(QStringLiteral("run state"),
              [self](const StepChain::Next &next) {
                  self->updateStatus(false,
                                     [next](const Result<> &status) { next(errorOf(status)); });
              })
        .then(QStringLiteral("core shutdown"),
              [self](const StepChain::Next &next) {
                  self->state().core().shutdown(self,
                                                [next](const Result<> &) { next(std::nullopt); });
              })
        .thenSync(QStringLiteral("core channel"), [self] { self->state().core().destroy(); });
    before.run(this, [self](std::optional<StepFailure> failure) {
        if (failure)
            qCWarning(controlLog).noquote()
                << "[App] exit step" << failure->step << "failed:" << failure->error;
        const auto finish = [] {
            // The save step writes nothing.
            endProcess();
        };
        SystemProxyPlugin *plugin = SystemProxyPlugin::instance();
        if (!plugin) {
            finish();
            return;
        }
        plugin->stopProxy(nullptr, [finish](std::optional<bool> answer) {
            qCDebug(controlLog).noquote()
                << QStringLiteral("windows端关闭代理：") + SystemProxyPlugin::answerText(answer);
            finish();
        });
    });
}

void AppController::onCoreLost()
{
    if (m_state->appController() && m_state->appController() != this)
        return;
    qCWarning(controlLog).noquote() << "[App] the core ended on its own; disconnecting";
    updateStatus(false);
    if (SystemProxyPlugin *plugin = SystemProxyPlugin::instance())
        plugin->stopProxy(nullptr, [](std::optional<bool>) {});
}

void endProcess()
{
    if (DesktopShell *shell = DesktopShell::current())
        shell->exit();
    else
        QCoreApplication::exit(0);
}

void AppController::tellProfileRefreshed(int index)
{
    emit profileRefreshed(index);
}

} // namespace talv
