#pragma once

#include "base/done.h"
#include "control/app_holders.h"
#include "records/delay.h"
#include "records/enums.h"
#include "records/profile.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QTimer;

namespace talv {

class ApiClient;
class GlobalState;

// The application's operations, called by the screens, the tray, the hot keys and the account
// flows: the controller's start-up, connecting and disconnecting, applying the current profile,
// choosing a node, the toggles, the debounced refresh jobs and the exit. It acts on the four
// holders it was made with. Everything runs on the UI thread; asynchronous operations end through
// their `done` callback (tied to this controller).
class AppController final : public QObject
{
    Q_OBJECT
public:
    // Acts through `state`, which must outlive it.
    AppController(const AppHolders &holders, GlobalState &state, QObject *parent = nullptr);
    ~AppController() override;

    [[nodiscard]] const AppHolders &holders() const { return m_holders; }
    [[nodiscard]] GlobalState &state() const { return *m_state; }

    // A profile refresh is done: emits profileRefreshed.
    void tellProfileRefreshed(int index);

    // The controller's start-up after the first frame: the preferences check, the core's
    // initialisation with the current profile, the run state of the last run, then the window
    // shown (or hidden to the tray for a silent launch). Fails with the step's error.
    void init(Done<> done = {});
    // When the preferences could not be loaded: asks whether to delete the file (deleted on
    // confirm), then exits whatever the answer. Otherwise `done` at once.
    void checkPreferences(Done<> done = {});
    // Starts the run state when it was started or the settings ask for it, else stops it.
    void restoreStatus(Done<> done = {});
    // Starts (true) or stops (false) the core's run state. A start that fails (the core cannot
    // be started or configured, its listener answers false) stops the run state again and fails;
    // once the exit has begun every start fails.
    void updateStatus(bool start, Done<> done = {});
    // Runs `start` after `delay` unless the exit begins first (the connect flow's wait).
    void scheduleStart(std::chrono::milliseconds delay, std::function<void()> start);
    // Drops a start that scheduleStart still holds.
    void cancelScheduledStart();
    [[nodiscard]] bool isExiting() const { return m_exiting; }
    // Starts the run state when it is stopped, else stops it.
    void toggleStart();
    // The next mode of [rule, global, direct] (after direct comes rule) into ClashConfig.
    void cycleMode();
    // Negates the TUN switch of ClashConfig.
    void toggleTun();
    // Negates the system-proxy wish of Config.
    void toggleSystemProxy();
    // Selects `node` in the core's group `group`.
    void changeProxy(const QString &group, const QString &node, Done<> done = {});
    // Sends the configuration with the current profile and reads the groups back.
    void applyProfile(Done<> done = {});
    // Debounced applyProfile (under a key of its own: a counter bump never drops a pending apply).
    void applyProfileDebounced();
    // Starts the download of every due profile; returns at once.
    void autoUpdateProfiles();
    // Downloads the profile and stores the result in the configuration; when it is the current
    // profile, the debounced apply follows. Fails with the download's error (nothing stored).
    void updateProfile(const Profile &profile, Done<> done = {});
    // The refresh of the service profile: the subscription link downloaded into its profile
    // (the one with that link is updated in place, else one is added), selected and applied;
    // then profileRefreshed with 0. Stops at the first failure.
    void refreshServiceProfile(Done<> done = {});
    // The account's service profile: the subscription link asked of the service through `api`,
    // its host rewritten for the base URL in use, kept in the account state (also when empty),
    // then refreshServiceProfile. Fails when the link request fails or the download or apply
    // does.
    void importServiceProfile(ApiClient &api, Done<> done = {});
    // Debounced: raises AppState's check counter by one.
    void addCheckIpNum();
    // Debounced save step; it writes nothing (the stored configurations are read, never written).
    void savePreferences();
    // The update tasks of the run state: the run time, and the traffic samples.
    void updateRunTime();
    void updateTraffic();
    // Records a latency result.
    void setDelay(const Delay &delay);
    // The mode into ClashConfig, the current profile's group name to match ("GLOBAL" for global,
    // "Proxy" for rule), then the debounced check counter bump.
    void changeMode(Mode mode);
    // `url` when it is not empty, else the test URL of the application settings.
    [[nodiscard]] QString effectiveTestUrl(const QString &url) const;
    // The latency stored for the real node behind `name` under `url` ("" when absent); absent
    // when none is stored.
    [[nodiscard]] std::optional<qint64> latencyFor(const QString &name,
                                                   const std::optional<QString> &url) const;
    // The profile address of an app link: the user is asked to confirm it; on confirm the first
    // page shows, and the subscription at the address is downloaded into a profile (the one with
    // that address is updated), selected and applied. Only http and https addresses are taken;
    // `done` gets the outcome (cancelled: nothing done, success).
    void onProfileLink(const QString &address, Done<> done = {});
    // A profile address from a picture of a QR code: the picture the user picks (`picture`, when
    // given, stands for the pick), read off the UI thread; the text of its first code, when it
    // is an http, https or ftp link, goes the way of an app link's address (onProfileLink). No
    // picture picked: nothing. A picture that cannot be read or is too large, one without a code,
    // or a code that is no such link (or an ftp one, which cannot be downloaded): the toast
    // "Please upload a valid QR code" and nothing changes; `done` fails with that text.
    void addProfileFromQrImage(Done<> done = {}, std::optional<QString> picture = std::nullopt);
    // Removes every screen above the navigator's first one, or above the home screen of a
    // signed-in user (the login page below it stays hidden).
    void showFirstPage();
    // Rebuilds the tray menu (focus: the tray icon is destroyed and made again first); returns at
    // once. Nothing outside the desktop form.
    void updateTray(bool focus = false);
    // The window's close: hidden to the tray (after the save step) when the settings say so,
    // otherwise the exit.
    void handleClose();
    // The exit: a pending connect cancelled, the run state stopped, the core shut down, the
    // loopback server closed, the system proxy switched off (always, whatever failed before),
    // then the process ends with code 0.
    void handleExit();

signals:
    // After each profile refresh (the node catalogue reloads its lists).
    void profileRefreshed(int index);
    // After each traffic update task (the home pages read the speeds again).
    void trafficUpdated();

private:
    void onCoreLost();
    void readQrImage(const QString &picture, Done<> done);

    AppHolders m_holders;
    GlobalState *m_state;
    QTimer *m_startTimer;
    bool m_exiting = false;
};

// The process's exit after the exit steps: the window facility ends the process with code 0 (and
// so does every other form).
void endProcess();

} // namespace talv
