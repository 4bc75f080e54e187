/*
 * Keeps the state of a session and announces changes through one signal without arguments, so an
 * observer has to read back whatever it needs. Setters compare before they store, and setDelay
 * does the same for one entry of a two-level map. resolveProxyName only reads: it combines the
 * groups with the selected map to find the node in use.
 */
#include "records/app_state.h"

#include <QSet>

#include <algorithm>

namespace talv {

AppState::AppState(Mode mode, OrderedMap<QString, QString> selectedMap, double viewWidth,
                   QObject *parent)
    : QObject(parent), m_mode(mode), m_selectedMap(std::move(selectedMap)), m_viewWidth(viewWidth)
{
}

AppState::~AppState() = default;

// Returns whether the field changed and leaves the signal to the caller, which is what lets
// setGroups store without notifying.
template <class T> bool AppState::assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

void AppState::setIsInit(bool value)
{
    if (assign(m_isInit, value))
        emit changed();
}

void AppState::setDelayTestRound(qint64 value)
{
    if (assign(m_delayTestRound, value))
        emit changed();
}

void AppState::setMode(Mode value)
{
    if (assign(m_mode, value))
        emit changed();
}

void AppState::setSelectedMap(const OrderedMap<QString, QString> &value)
{
    if (assign(m_selectedMap, value))
        emit changed();
}

void AppState::setGroups(const QList<Group> &value)
{
    assign(m_groups, value);
}

void AppState::setCheckIpNum(qint64 value)
{
    if (assign(m_checkIpNum, value))
        emit changed();
}

void AppState::setProviders(const QList<ExternalProvider> &value)
{
    if (assign(m_providers, value))
        emit changed();
}

void AppState::setDelay(const Delay &delay)
{
    const std::shared_ptr<const LatencyMap> *slot = m_delayMap.find(delay.url);
    const LatencyMap *latencies = slot ? slot->get() : nullptr;
    const std::optional<qint64> *current = latencies ? latencies->find(delay.name) : nullptr;
    // An unknown URL, an unknown node and an entry without a latency all become nullopt here, so
    // the comparison below does not tell them apart.
    const std::optional<qint64> held = current ? *current : std::nullopt;
    if (held == delay.value)
        return;
    if (slot && slot->use_count() == 1) {
        // No copy of the map holds this inner map: change it in place. Every inner map is
        // created non-const below, so writing through it is sound.
        const_cast<LatencyMap *>(latencies)->insert(delay.name, delay.value);
    } else {
        // Only this URL's inner map is copied; maps handed out before keep their entries.
        auto inner =
            latencies ? std::make_shared<LatencyMap>(*latencies) : std::make_shared<LatencyMap>();
        inner->insert(delay.name, delay.value);
        m_delayMap.insert(delay.url, std::move(inner));
    }
    emit changed();
}

QString AppState::resolveProxyName(const QString &name) const
{
    QString current = name;
    // Groups already followed. Each round adds one more name from the finite group list, so the
    // loop ends: with A choosing B and B choosing A, a call for A goes on to B, finds A in the set
    // and returns B.
    QSet<QString> passed;
    while (!current.isEmpty()) {
        const auto group = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                        [&](const Group &g) { return g.name == current; });
        if (group == m_groups.cend())
            return current;
        passed.insert(current);
        const QString *kept = m_selectedMap.find(current);
        const QString selected = kept ? *kept : QString();
        const QString now = group->now.value_or(QString());
        const bool automatic =
            group->type == GroupType::URLTest || group->type == GroupType::Fallback;
        // With n1 as `now` and n2 as the selection, a URLTest group goes on to n1 and a group of
        // another type to n2.
        const QString next =
            automatic ? (now.isEmpty() ? selected : now) : (selected.isEmpty() ? now : selected);
        if (next.isEmpty() || passed.contains(next))
            return current;
        current = next;
    }
    return current;
}

} // namespace talv
