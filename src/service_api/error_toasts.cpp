/*
 * Passes toast requests on as a signal and drops quick repeats of the last emitted text.
 */
#include "service_api/error_toasts.h"

#include "base/timings.h"
#include "records/service_slot.h"

namespace talv {

ErrorToasts &ErrorToasts::instance()
{
    return ServiceSlot<ErrorToasts>::get("ErrorToasts");
}

bool ErrorToasts::show(const QString &text)
{
    const auto now = std::chrono::steady_clock::now();
    // A dropped repeat leaves the time alone: with a window of 3 s, requests at 0, 2 and 3 s emit
    // at 0 and 3.
    if (m_lastText && *m_lastText == text && now - m_lastTime < timings().toastRepeatWindow)
        return false;
    m_lastText = text;
    m_lastTime = now;
    emit toastRequested(text);
    return true;
}

void ErrorToasts::reset()
{
    m_lastText.reset();
}

} // namespace talv
