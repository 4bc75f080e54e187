#include "core_bridge/deadline_queue.h"
#include "core_bridge/log_category.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace talv {

DeadlineQueue::DeadlineQueue(QObject *parent) : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DeadlineQueue::runDue);
}

void DeadlineQueue::schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    const qint64 due = m_clock.nsecsElapsed() + std::chrono::nanoseconds(delay).count();
    m_entries.push_back(Entry{due, m_nextOrder++, std::move(action)});
    std::push_heap(m_entries.begin(), m_entries.end(), Later());
    if (!m_timer.isActive() || due < m_armedFor)
        arm();
}

void DeadlineQueue::runDue()
{
    m_armedFor = -1;
    const qint64 now = m_clock.nsecsElapsed();
    while (!m_entries.empty() && m_entries.front().due <= now) {
        std::pop_heap(m_entries.begin(), m_entries.end(), Later());
        const std::function<void()> action = std::move(m_entries.back().action);
        m_entries.pop_back();
        try {
            action();
        } catch (const std::exception &error) {
            qCWarning(coreBridgeLog) << "scheduled action failed:" << error.what();
        }
    }
    arm();
}

void DeadlineQueue::arm()
{
    if (m_entries.empty()) {
        m_timer.stop();
        m_armedFor = -1;
        return;
    }
    const qint64 due = m_entries.front().due;
    if (m_timer.isActive() && m_armedFor == due)
        return;
    const qint64 waitNs = std::max<qint64>(0, due - m_clock.nsecsElapsed());
    m_armedFor = due;
    m_timer.start(int((waitNs + 999999) / 1000000)); // whole milliseconds, never early
}

} // namespace talv
