#pragma once

#include "base/done.h"
#include "records/enums.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace talv {

class AppController;
class GlobalState;

// The connection as every form shows it: the connect status (connecting while a start is on its
// way, waiting while a stop is, otherwise connected exactly while the core's run state is
// started, whoever started it: a press, the tray, a hot key or the start-up restore), the presses
// that start and stop it, the form's own steps around them, and the end of a core that went away.
// A form that is shown afresh reads status() and shows the connection as it is.
//
// One lives in each GlobalState (its run state); it acts through the newest application
// controller made over that state. UI thread only.
class ConnectionSession final : public QObject
{
    Q_OBJECT
public:
    // What a form does around the run state: before a start (started, not waited for) and before
    // a stop (waited for: `next` continues the stop).
    struct FormSteps
    {
        std::function<void(AppController &)> beforeStart{};
        std::function<void(AppController &, std::function<void()> next)> beforeStop{};
    };
    // The desktop's: the system proxy pointed at the core's mixed port before a start, switched
    // off before a stop.
    [[nodiscard]] static FormSteps desktopSteps();

    explicit ConnectionSession(GlobalState &state, QObject *parent = nullptr);
    ~ConnectionSession() override;

    // The session of the application controller in use; null while there is none.
    [[nodiscard]] static ConnectionSession *inUse();

    // The controller the session acts through (the application controller sets itself).
    void setController(AppController *controller);
    void setFormSteps(FormSteps steps);

    [[nodiscard]] SDConnectStatus status() const;
    // Shows the connection through `show`: at once as it is, then at every change for as long as
    // `receiver` lives.
    void follow(QObject *receiver, std::function<void(SDConnectStatus)> show);

    // The connect button's press, also from the tray: without an active plan the service website
    // opens and nothing else changes (a plan whose load failed is asked for again first, and the
    // press then goes on; presses meanwhile change nothing); otherwise a start while waiting,
    // else a stop.
    void press();
    // Without an active plan the service website opens instead. Otherwise the form's step,
    // connecting, and after timings().connectDelay the run state; connected once the core runs.
    // A start that fails tells the user why (one toast), switches the system proxy off again
    // through the form's stop step, stops the run state and goes back to waiting.
    void start();
    // Waiting at once and a pending start dropped; then the form's step and the run state
    // stopped. `done` runs at the end.
    void stop(Done<> done = {});

signals:
    // Emitted once per change of status().
    void statusChanged(SDConnectStatus status);

private:
    enum class Phase { idle, starting, stopping };

    [[nodiscard]] AppController *controller() const;
    [[nodiscard]] bool running() const;
    void refresh();
    void onStarted(int generation, const Result<> &status);
    void onCoreLost();
    // The form's stop step, then the run state stopped; `done` after both.
    void stopRunState(std::function<void()> done);

    GlobalState &m_state;
    QPointer<AppController> m_controller;
    FormSteps m_steps;
    Phase m_phase = Phase::idle;
    // Raised by every start and stop, so the answer of an earlier start no longer moves the status.
    int m_generation = 0;
    SDConnectStatus m_shown = SDConnectStatus::wait;
    bool m_planPending = false;
};

} // namespace talv
