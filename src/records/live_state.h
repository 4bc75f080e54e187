#pragma once

#include "records/bounded_list.h"
#include "records/log.h"
#include "records/traffic.h"

#include <QObject>

#include <memory>

namespace talv {

// The traffic samples, held through a shared pointer so that setting the list object already
// held is told apart from setting a new list.
using TrafficList = std::shared_ptr<const QList<Traffic>>;

// Live data of a run: the run time, the newest log lines and traffic samples and the traffic
// total. Observers connect to `changed`. Nothing is stored: every start begins empty.
class LiveState final : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxLogs = 1000;
    static constexpr qsizetype maxTraffics = 30;

    explicit LiveState(QObject *parent = nullptr);
    ~LiveState() override;

    // Milliseconds since the core listener started; absent while the core is stopped.
    [[nodiscard]] const std::optional<qint64> &runTime() const { return m_runTime; }
    // The newest log lines, oldest first.
    [[nodiscard]] const BoundedList<Log> &logs() const { return m_logs; }
    // The newest traffic samples, oldest first.
    [[nodiscard]] const QList<Traffic> &traffics() const { return *m_traffics; }
    [[nodiscard]] const TrafficList &trafficList() const { return m_traffics; }
    [[nodiscard]] const Traffic &totalTraffic() const { return m_totalTraffic; }

    // Notifies when the value differs (absent equals only absent).
    void setRunTime(const std::optional<qint64> &value);
    // Keeps the line (dropping the oldest beyond 1000) and notifies, always.
    void addLog(const Log &log);
    // Notifies when the sample differs, its time included.
    void setTotalTraffic(const Traffic &value);
    // Compared by identity: the list object that the field holds changes nothing.
    void setTraffics(const TrafficList &value);
    // A new list object, so this always notifies.
    void setTraffics(QList<Traffic> value);
    // Appends the sample to a new list of at most the 30 newest and notifies, always.
    void addTraffic(const Traffic &sample);

signals:
    void changed();

private:
    std::optional<qint64> m_runTime;
    BoundedList<Log> m_logs{maxLogs};
    TrafficList m_traffics = std::make_shared<const QList<Traffic>>();
    Traffic m_totalTraffic = Traffic::create();
};

} // namespace talv
