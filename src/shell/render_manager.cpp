#include "shell/render_manager.h"
#include "shell/log_category.h"

#include "base/debouncer.h"
#include "base/timings.h"

#include <QDebug>

namespace talv {

RenderManager::RenderManager(Debouncer &debouncer, Frames frames, QObject *parent)
    : QObject(parent), m_debouncer(debouncer), m_frames(std::move(frames))
{
}

void RenderManager::schedulePause()
{
    m_debouncer.call(
        QString::fromLatin1(pauseKey), this,
        [this] {
            // A window that is shown and focused keeps drawing, whatever was scheduled.
            if (m_frames.inUse && m_frames.inUse())
                return;
            pause();
        },
        timings().renderPauseDelay);
}

void RenderManager::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    if (m_frames.stop)
        m_frames.stop();
    qCDebug(shellLog).noquote() << "[App] pause";
}

void RenderManager::resume()
{
    m_debouncer.cancel(QString::fromLatin1(pauseKey));
    if (!m_paused)
        return;
    m_paused = false;
    if (m_frames.restart)
        m_frames.restart();
    qCDebug(shellLog).noquote() << "[App] resume";
}

bool RenderManager::pausePending() const
{
    return m_debouncer.isPending(QString::fromLatin1(pauseKey));
}

} // namespace talv
