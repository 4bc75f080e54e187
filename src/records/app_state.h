#pragma once

#include "records/delay.h"
#include "records/enums.h"
#include "records/external_provider.h"
#include "records/group.h"

#include <QObject>

#include <memory>

namespace talv {

// Latest latency of each node under one test URL: node name -> milliseconds (absent: the node
// has an entry but no latency).
using LatencyMap = OrderedMap<QString, std::optional<qint64>>;
// Latest latencies per test URL. The inner maps are shared between copies: a copy of the whole
// map is cheap and is never changed by later results.
using DelayMap = OrderedMap<QString, std::shared_ptr<const LatencyMap>>;

// State of the screens that is not configuration: what the core reported, the selected nodes,
// the latency results, the mode and a few counters. Observers connect to `changed`. Nothing is
// stored: every start begins from the initial values.
class AppState final : public QObject
{
    Q_OBJECT

public:
    // `viewWidth` is the logical width of the first display view at start; it never changes.
    AppState(Mode mode, OrderedMap<QString, QString> selectedMap, double viewWidth,
             QObject *parent = nullptr);
    ~AppState() override;

    [[nodiscard]] bool isInit() const { return m_isInit; }
    [[nodiscard]] qint64 delayTestRound() const { return m_delayTestRound; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] const DelayMap &delayMap() const { return m_delayMap; }
    [[nodiscard]] const OrderedMap<QString, QString> &selectedMap() const { return m_selectedMap; }
    [[nodiscard]] const QList<Group> &groups() const { return m_groups; }
    [[nodiscard]] double viewWidth() const { return m_viewWidth; }
    [[nodiscard]] qint64 checkIpNum() const { return m_checkIpNum; }
    [[nodiscard]] const QList<ExternalProvider> &providers() const { return m_providers; }

    // Each setter assigns and notifies only when the value differs.
    void setIsInit(bool value);
    void setDelayTestRound(qint64 value);
    void setMode(Mode value);
    // Map equality: the same pairs in another order are no change.
    void setSelectedMap(const OrderedMap<QString, QString> &value);
    // Assigns a different list but never notifies: observers see the new groups at the next
    // notification for another reason.
    void setGroups(const QList<Group> &value);
    void setCheckIpNum(qint64 value);
    // Element-by-element equality: an equal list in another object is no change.
    void setProviders(const QList<ExternalProvider> &value);
    // Records one latency under its test URL and node name; no change when that entry already
    // holds this value. A copy of the map taken before stays as it was: the URL's inner map is
    // copied when a copy still holds it, else changed in place.
    void setDelay(const Delay &delay);

    // The real node behind `name`: a group is followed through its current choice (for URLTest
    // and Fallback groups the core's `now` first, then the selection kept in `selectedMap`; for
    // the others the other way round) until a name that is no group, or a group without a choice,
    // is reached. A chain of choices that leads back to a group it passed ends at the group whose
    // choice leads back.
    [[nodiscard]] QString resolveProxyName(const QString &name) const;

signals:
    void changed();

private:
    template <class T> bool assign(T &field, const T &value);

    bool m_isInit = false;
    qint64 m_delayTestRound = 0;
    Mode m_mode;
    DelayMap m_delayMap;
    OrderedMap<QString, QString> m_selectedMap;
    QList<Group> m_groups;
    double m_viewWidth;
    qint64 m_checkIpNum = 0;
    QList<ExternalProvider> m_providers;
};

} // namespace talv
