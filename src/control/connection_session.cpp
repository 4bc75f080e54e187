/*
 * Turns presses, starts and stops into asynchronous chains and reduces their progress to one
 * connect status. The status comes from the phase while a start or stop is under way and otherwise
 * from the run state's start time; refresh() emits it when it differs from the last one shown.
 * Starts, stops and the loss of the core raise a generation number, and the callbacks compare the
 * number they captured with it before they move the phase. A stop and a failed start share
 * stopRunState, which runs the form's step before it ends the run state.
 */
#include "control/connection_session.h"
#include "control/log_category.h"

#include "base/step_chain.h"
#include "base/timings.h"
#include "control/account_flows.h"
#include "control/app_controller.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "core_bridge/system_proxy_manager.h"
#include "core_bridge/system_proxy_plugin.h"
#include "records/enum_traits.h"
#include "service_api/account_state.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"

#include <QDebug>

namespace talv {

ConnectionSession::FormSteps ConnectionSession::desktopSteps()
{
    return {.beforeStart =
                [](AppController &controller) {
                    SystemProxyManager::beforeStart(*controller.holders().clashConfig,
                                                    *controller.holders().config);
                },
            .beforeStop =
                [](AppController &controller, std::function<void()> next) {
                    SystemProxyPlugin *plugin = SystemProxyPlugin::instance();
                    // Without a plugin there is nothing to switch off, but `next` must still be
                    // called, or the stop chain would never reach the run state.
                    if (!plugin) {
                        next();
                        return;
                    }
                    // The answer is only logged; the stop goes on whatever it says.
                    plugin->stopProxy(&controller, [next](std::optional<bool> answer) {
                        qCDebug(controlLog).noquote() << QStringLiteral("windows端关闭代理：") +
                                                             SystemProxyPlugin::answerText(answer);
                        next();
                    });
                }};
}

ConnectionSession::ConnectionSession(GlobalState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
    connect(&m_state, &GlobalState::runStateChanged, this, &ConnectionSession::refresh);
    connect(&m_state, &GlobalState::coreLost, this, &ConnectionSession::onCoreLost);
}

ConnectionSession::~ConnectionSession() = default;

// Goes through the state of the controller in use, so the session found is the one that controller
// acts on.
ConnectionSession *ConnectionSession::inUse()
{
    AppController *controller = GlobalState::instance().appController();
    return controller ? &controller->state().session() : nullptr;
}

void ConnectionSession::setController(AppController *controller)
{
    m_controller = controller;
}

void ConnectionSession::setFormSteps(FormSteps steps)
{
    m_steps = std::move(steps);
}

void ConnectionSession::follow(QObject *receiver, std::function<void(SDConnectStatus)> show)
{
    connect(this, &ConnectionSession::statusChanged, receiver, show);
    show(status());
}

// The controller set here comes first. The pointer turns null when that controller is destroyed,
// and the run state's own controller is then used.
AppController *ConnectionSession::controller() const
{
    return m_controller ? m_controller.data() : m_state.appController();
}

bool ConnectionSession::running() const
{
    return m_state.startTime().has_value();
}

// The phase outranks the run state: during a stop the start time may still be set, yet the result
// is already `wait`. Only an idle session looks at the start time.
SDConnectStatus ConnectionSession::status() const
{
    switch (m_phase) {
    case Phase::starting:
        return SDConnectStatus::connecting;
    case Phase::stopping:
        return SDConnectStatus::wait;
    case Phase::idle:
        break;
    }
    return running() ? SDConnectStatus::connected : SDConnectStatus::wait;
}

void ConnectionSession::refresh()
{
    const SDConnectStatus now = status();
    if (now == m_shown)
        return;
    m_shown = now;
    emit statusChanged(now);
}

void ConnectionSession::press()
{
    if (m_planPending)
        return;
    if (!AccountState::instance().planActive() && AccountState::instance().planLoadFailed()) {
        m_planPending = true;
        QPointer<ConnectionSession> self(this);
        retryFailedPlanLoad(ApiClient::instance(), [self](bool known) {
            if (!self)
                return;
            // Cleared before the repeated press, which would otherwise return at its first check.
            // Running the whole press again also picks start or stop by the status at that moment,
            // not by the one when the button was pressed.
            self->m_planPending = false;
            if (known)
                self->press();
        });
        return;
    }
    if (!AccountState::instance().planActive()) {
        const Result<> opened = openServiceWebsite();
        if (!opened.ok())
            qCWarning(controlLog).noquote() << "[App]" << opened.error().message;
        return;
    }
    // `wait` covers both idle and stopping, so a press during a stop starts again, while a press
    // during connecting takes the other branch and cancels the start.
    const bool start = status() == SDConnectStatus::wait;
    qCDebug(controlLog).noquote() << QStringLiteral("当前一键加速按钮的状态：") +
                                         (start ? QStringLiteral("true") : QStringLiteral("false"));
    if (start)
        this->start();
    else
        stop();
}

void ConnectionSession::start()
{
    const AccountState &account = AccountState::instance();
    qCDebug(controlLog).noquote() << QStringLiteral("开始连接------------------------") +
                                         (account.vpnPackageInfo()
                                              ? QString::number(account.vpnPackageInfo()->planClass)
                                              : QStringLiteral("null"));
    if (!account.planActive()) {
        const Result<> opened = openServiceWebsite();
        if (!opened.ok())
            qCWarning(controlLog).noquote() << "[App]" << opened.error().message;
        return;
    }
    QPointer<AppController> target = controller();
    if (!target) {
        qCWarning(controlLog).noquote() << "[App] no application controller to connect with";
        return;
    }
    // A second start is dropped before the generation is raised; raising it would make the answer
    // of the first start count as outdated.
    if (m_phase == Phase::starting)
        return;
    const int generation = ++m_generation;
    m_phase = Phase::starting;
    if (m_steps.beforeStart)
        m_steps.beforeStart(*target);
    refresh();
    QPointer<ConnectionSession> self(this);
    // The generation is captured by value here, so the answer can later be told apart from that of
    // a newer start or stop.
    target->scheduleStart(timings().connectDelay, [self, target, generation] {
        if (!target)
            return;
        target->updateStatus(true, [self, generation](const Result<> &status) {
            if (self)
                self->onStarted(generation, status);
        });
    });
}

void ConnectionSession::onStarted(int generation, const Result<> &status)
{
    AppController *target = controller();
    // A start that succeeded with a core that is not there to listen counts as failed.
    const bool up = status.ok() && target && !target->state().core().service().coreHasEnded();
    // Example: a start takes generation 1 and a stop raises it to 2. The start's answer still
    // carries 1, so it leaves the phase to the stop, and it needs cleaning up only when the core
    // did come up.
    if (generation != m_generation) {
        // A start that the user stopped meanwhile ended up running: it is stopped again, so the
        // proxy is not left on behind a waiting button.
        if (up)
            stopRunState([] {});
        return;
    }
    if (up) {
        m_phase = Phase::idle;
        refresh();
        return;
    }
    const QString reason =
        status.ok() ? QStringLiteral("the core has ended") : status.error().message;
    qCWarning(controlLog).noquote() << "[App] the start failed:" << reason;
    OverlayRequests::instance().toast(QStringLiteral("连接失败：") + reason);
    // Waiting is shown only once the system proxy is switched off, so nothing is left pointing at
    // a port that no longer listens when the button says it is not connected.
    QPointer<ConnectionSession> self(this);
    // The generation is not raised for this clean-up, so the phase stays `starting` and further
    // calls of start() are ignored until it ends. A stop meanwhile raises the generation, and this
    // callback then leaves the phase to that stop.
    stopRunState([self, generation] {
        if (!self || generation != self->m_generation)
            return;
        self->m_phase = Phase::idle;
        self->refresh();
    });
}

void ConnectionSession::stop(Done<> done)
{
    done = tiedTo(this, std::move(done));
    const int generation = ++m_generation;
    // A start still in its delay is dropped here, so it never reaches onStarted. One already
    // handed to updateStatus cannot be recalled; the generation raised above deals with its
    // answer.
    if (AppController *target = controller())
        target->cancelScheduledStart();
    m_phase = Phase::stopping;
    refresh();
    QPointer<ConnectionSession> self(this);
    stopRunState([self, generation, done] {
        if (self && generation == self->m_generation) {
            self->m_phase = Phase::idle;
            self->refresh();
        }
        // Runs even when a newer start or stop has taken over the phase, so a caller waiting for
        // this stop is always told while the session lives.
        done(succeeded());
    });
}

void ConnectionSession::stopRunState(std::function<void()> done)
{
    QPointer<AppController> target = controller();
    if (!target) {
        done();
        return;
    }
    // Copied so that a later setFormSteps() cannot change the steps of a stop already under way.
    const FormSteps steps = m_steps;
    StepChain()
        .then(QStringLiteral("form step"),
              [target, steps](const StepChain::Next &next) {
                  if (!target || !steps.beforeStop) {
                      next(succeeded());
                      return;
                  }
                  steps.beforeStop(*target, [next] { next(succeeded()); });
              })
        .then(QStringLiteral("run state"),
              [target](const StepChain::Next &next) {
                  if (!target) {
                      next(succeeded());
                      return;
                  }
                  // The result is dropped and the step counts as done, so a failed stop does not
                  // keep `done` from running.
                  target->updateStatus(false, [next](const Result<> &) { next(succeeded()); });
              })
        .run(this, [done](const Result<void, StepFailure> &outcome) {
            if (!outcome.ok())
                qCWarning(controlLog).noquote() << "[App] stop step" << outcome.error().step
                                                << "failed:" << outcome.error().error.message;
            done();
        });
}

void ConnectionSession::onCoreLost()
{
    // The application controller stops the run state and the system proxy itself; a start that
    // was on its way no longer decides what is shown.
    ++m_generation;
    // From here the start time alone decides, so the status can still read connected until the run
    // state ends and its signal refreshes it. A late answer of the overtaken start fails the
    // generation check in onStarted.
    m_phase = Phase::idle;
    refresh();
}

} // namespace talv
