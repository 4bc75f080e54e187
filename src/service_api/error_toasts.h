#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace talv {

// The process-wide memory of error toasts: an equal text asked for again within the repeat window
// (`Timings::toastRepeatWindow`) is dropped. The screens listen to `toastRequested`, close the
// loading overlay and show the text after their next frame.
class ErrorToasts final : public QObject
{
    Q_OBJECT
public:
    // The one of the process, built by start-up (tests build their own).
    static ErrorToasts &instance();

    ErrorToasts() = default;

    // Emits `toastRequested` unless the same text was asked for within the window; the time of
    // the request counts, not the time it is shown. Returns whether it was emitted.
    bool show(const QString &text);
    // Forgets the last toast (tests).
    void reset();

signals:
    void toastRequested(const QString &text);

private:
    std::optional<QString> m_lastText;
    std::chrono::steady_clock::time_point m_lastTime;
};

} // namespace talv
