/*
 * Holds a run's live values and emits changed() after storing, so a connected observer already
 * reads the new state. The setters ignore a value equal to the one held, while the add calls
 * notify each time.
 */
#include "records/live_state.h"

namespace talv {

LiveState::LiveState(QObject *parent) : QObject(parent) {}

LiveState::~LiveState() = default;

void LiveState::setRunTime(const std::optional<qint64> &value)
{
    if (m_runTime == value)
        return;
    m_runTime = value;
    emit changed();
}

void LiveState::addLog(const Log &log)
{
    m_logs.add(log);
    emit changed();
}

void LiveState::setTotalTraffic(const Traffic &value)
{
    if (m_totalTraffic == value)
        return;
    m_totalTraffic = value;
    emit changed();
}

void LiveState::setTraffics(const TrafficList &value)
{
    // shared_ptr equality is identity, which is the rule for this field.
    if (m_traffics == value)
        return;
    // Null becomes an empty list, because traffics() and addTraffic() dereference the pointer
    // unchecked.
    m_traffics = value ? value : std::make_shared<const QList<Traffic>>();
    emit changed();
}

void LiveState::setTraffics(QList<Traffic> value)
{
    setTraffics(std::make_shared<const QList<Traffic>>(std::move(value)));
}

void LiveState::addTraffic(const Traffic &sample)
{
    QList<Traffic> samples;
    const QList<Traffic> &current = *m_traffics;
    // Leaves room for the new sample: with 30 held, keep is 29 and mid(1) drops the oldest.
    const qsizetype keep = std::min<qsizetype>(current.size(), maxTraffics - 1);
    samples.reserve(keep + 1);
    samples.append(current.mid(current.size() - keep));
    samples.append(sample);
    m_traffics = std::make_shared<const QList<Traffic>>(std::move(samples));
    emit changed();
}

} // namespace talv
