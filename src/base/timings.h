#pragma once

#include <algorithm>
#include <array>
#include <chrono>

namespace talv {

using std::chrono::milliseconds;

// Every duration of the client in one place. The defaults are the documented values; tests
// install a scaled copy (`timings() = Timings::scaled(0.05)`) instead of sleeping.
struct Timings
{
    milliseconds coreRequestTimeout{1000};   // default time-out of a core request
    milliseconds coreDelayTestTimeout{6000}; // time-out of a latency test request
    milliseconds pendingDropDelay{300}; // a pending request is dropped this long after its time-out
    milliseconds helperServiceTimeout{2000}; // each call to the helper service
    milliseconds apiTimeout{3000};           // service API connect and receive
    milliseconds remoteConfigTimeout{3000};  // remote endpoint document
    milliseconds apiRetryBaseDelay{1000};    // first gap before a service API request is re-sent
    milliseconds remoteConfigRetryBaseDelay{2000}; // same for the remote endpoint document
    milliseconds geoIpTimeout{3000};               // IP-country lookup, connect and receive
    milliseconds toastRepeatWindow{2000}; // an equal error toast within this window is dropped
    milliseconds profileDownloadTimeout{30000};
    milliseconds debounceDefault{600};
    milliseconds updateTaskInterval{1000}; // gap between two passes of the run-state tasks
    milliseconds heartbeatInterval{300000};
    milliseconds qrPollInterval{5000};
    milliseconds qrCountdownTick{1000};     // one step of the QR code's validity countdown
    milliseconds tokenRefreshTimeout{1000}; // send and receive time-out of the token refresh
    milliseconds planRefreshInterval{3600000};
    milliseconds renderPauseDelay{5000};
    milliseconds connectDelay{1500};       // a connect waits this long before starting
    milliseconds connectButtonDelay{2000}; // the connect button turns to "connected" after this
    milliseconds nodeModeResetDelay{500};
    milliseconds helperInstallWait{300};    // after the elevated helper installation was launched
    milliseconds profileOverlayTime{10000}; // longest stay of the profile import's loading overlay
    milliseconds qrConfirmedDelay{1000};    // the QR success mark shows this long before home
    milliseconds pageAnimation{300};        // a tab or page change
    milliseconds ringTurn{1000};            // one turn of the connect button's ring
    milliseconds searchExpandDelay{500};    // the search box widens before its field shows
    milliseconds searchCollapseDelay{300};  // the search box folds back after losing the focus
    milliseconds resultToastLong{10000};    // a running refresh or latency test's toast
    milliseconds resultToastShort{2000};    // their result's toast
    milliseconds toastDuration{2000};       // a plain toast stays this long
    milliseconds refreshTurn{800};          // the refresh button's icon turns once in this time
    milliseconds speedTestPulse{200};       // the speed-test icon grows (and shrinks) in this time
    milliseconds phoneSpeedTestPulse{500};  // the same on the phone's proxy tab
    milliseconds phoneRefreshRedraw{
        1000};                         // the phone's node list is redrawn this long after a refresh
    milliseconds verifyCodeTick{1000}; // one step of the e-mail code countdown
    milliseconds autofocusDelay{1000}; // a focus button marked autofocus takes the focus then
    milliseconds loadingIconTurn{2000};     // the desktop toast's loading icon turns once
    milliseconds coreConnectTimeout{15000}; // a started core that has not connected by then
                                            // (or is not initialised) is taken as not coming
    milliseconds linkRelayIdle{5000};       // a relay connection that sends no whole line is closed
    // Bound on one command that switches the system proxy (a stuck desktop settings service).
    // Not scaled: it limits an outside program, tests never wait for it to pass.
    milliseconds systemProxyCommandTimeout{5000};

    // Every duration multiplied by `factor` (at least 1 ms each), except the bounds on outside
    // programs marked as not scaled.
    [[nodiscard]] static Timings scaled(double factor)
    {
        Timings t;
        for (milliseconds *d : t.all())
            *d = milliseconds(std::max<long long>(1, static_cast<long long>(d->count() * factor)));
        return t;
    }

private:
    std::array<milliseconds *, 41> all()
    {
        return std::array<milliseconds *, 41>{&coreRequestTimeout,
                                              &coreDelayTestTimeout,
                                              &pendingDropDelay,
                                              &helperServiceTimeout,
                                              &apiTimeout,
                                              &remoteConfigTimeout,
                                              &apiRetryBaseDelay,
                                              &remoteConfigRetryBaseDelay,
                                              &geoIpTimeout,
                                              &toastRepeatWindow,
                                              &profileDownloadTimeout,
                                              &debounceDefault,
                                              &updateTaskInterval,
                                              &heartbeatInterval,
                                              &qrPollInterval,
                                              &qrCountdownTick,
                                              &tokenRefreshTimeout,
                                              &planRefreshInterval,
                                              &renderPauseDelay,
                                              &connectDelay,
                                              &connectButtonDelay,
                                              &nodeModeResetDelay,
                                              &helperInstallWait,
                                              &profileOverlayTime,
                                              &qrConfirmedDelay,
                                              &pageAnimation,
                                              &ringTurn,
                                              &searchExpandDelay,
                                              &searchCollapseDelay,
                                              &resultToastLong,
                                              &resultToastShort,
                                              &toastDuration,
                                              &refreshTurn,
                                              &speedTestPulse,
                                              &phoneSpeedTestPulse,
                                              &phoneRefreshRedraw,
                                              &verifyCodeTick,
                                              &autofocusDelay,
                                              &loadingIconTurn,
                                              &coreConnectTimeout,
                                              &linkRelayIdle};
    }
};

// The durations in force for this process.
inline Timings &timings()
{
    static Timings current;
    return current;
}

} // namespace talv
