#pragma once

#include "support/controller_stack.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace talv {
class NodeController;
} // namespace talv

namespace talv::test {

// A node of the stand-in core's main group and what its latency test answers: milliseconds, -1
// for a test that failed, none for a node the core answers the default for.
struct CoreNode
{
    QString name;
    std::optional<int> latency{};
};

// The phone screens' world over the stand-in core: the core lists `nodes` in its main group and
// answers their latency tests as given; the groups are read from it, the region-tab and node
// controllers registered (as the home tab does) and the nodes loaded, which tests every latency
// through the core. Every request the core gets goes to a journal.
class PhoneWorld : public ControllerStack
{
public:
    // False when the core did not connect or the nodes did not load. `folder` holds the core's
    // script and journal. `laterTests`, when given, is how the core answers every latency test
    // after the first round (the stand-in core's behaviour keys).
    bool start(const QString &folder, const QList<CoreNode> &nodes,
               const QJsonObject &laterTests = {});
    // The controller out of the process's state, and the registered controllers away.
    void stop();

    [[nodiscard]] NodeController &nodes() const;
    // "group/node" of every node change the core was asked for, in order.
    [[nodiscard]] QStringList proxyChanges() const;
    // How many latency tests the core was asked for.
    [[nodiscard]] qsizetype latencyTests() const;

private:
    QString m_journal;
};

} // namespace talv::test
