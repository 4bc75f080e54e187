#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace talv {

// Runs actions when their time has come, all from one timer. Every core request waits for two
// deadlines (its time-out and the drop of its entry); with thousands of requests under way,
// one Qt timer each would cost more than the requests themselves.
class DeadlineQueue final : public QObject
{
public:
    explicit DeadlineQueue(QObject *parent = nullptr);

    // Runs `action` on this object's thread once `delay` has passed. Actions due at the same
    // moment run in the order they were scheduled.
    void schedule(std::chrono::milliseconds delay, std::function<void()> action);
    [[nodiscard]] size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        qint64 due; // nanoseconds on m_clock
        quint64 order;
        std::function<void()> action;
    };
    struct Later
    {
        bool operator()(const Entry &a, const Entry &b) const
        {
            return a.due != b.due ? a.due > b.due : a.order > b.order;
        }
    };

    void runDue();
    void arm();

    std::vector<Entry> m_entries; // a heap, earliest on top
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_armedFor = -1;
    quint64 m_nextOrder = 0;
};

} // namespace talv
