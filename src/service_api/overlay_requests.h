#pragma once

#include <QObject>
#include <QString>

#include <chrono>

namespace talv {

// What the account code asks of the window's overlay layer: plain toasts and the loading
// overlay. The overlay layer of the screens listens to these signals; nothing here draws.
// (Error toasts of the API client go through ErrorToasts, which drops repeats.)
class OverlayRequests final : public QObject
{
    Q_OBJECT
public:
    // The one of the process, built by start-up (tests build their own).
    static OverlayRequests &instance();

    OverlayRequests() = default;

    void toast(const QString &text) { emit toastRequested(text); }
    // Shows the loading overlay with `text`; it closes by itself after `maxDuration`.
    void showLoading(const QString &text, std::chrono::milliseconds maxDuration)
    {
        emit loadingRequested(text, maxDuration);
    }
    void dismissLoading() { emit loadingDismissed(); }

signals:
    void toastRequested(const QString &text);
    void loadingRequested(const QString &text, std::chrono::milliseconds maxDuration);
    void loadingDismissed();
};

} // namespace talv
