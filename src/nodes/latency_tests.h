#pragma once

#include "base/done.h"
#include "records/proxy.h"

#include <QList>

namespace talv {

class AppController;
class NodeController;

// Tests the latency of the real node behind each of `nodes` through the core (each real node
// once, in the order of first appearance) against the effective test URL of `groupTestUrl` (the
// group's own URL, else the settings' one), the URL its results are stored and shown under.
// Every test starts at once; each stores 0 when it starts and the measured value when it ends
// (-1 when the target could not be reached, the core did not answer in time or the test ended in
// an error).
// The tests are awaited in batches of `latencyBatchSize`, in order; when all have ended, AppState's
// test round rises by one. A test that ends with an error fails the run once its batch has ended
// (later batches still run and store their results; the round does not rise). `done` is tied to
// `controller`.
void testNodeLatencies(AppController &controller, const QList<Proxy> &nodes,
                       const QString &groupTestUrl, Done<> done);

// testNodeLatencies over the members of each main group ("节点选择") in turn; stops at the first
// failure.
void testMainGroupLatency(AppController &controller, Done<> done);

// The latency test of the television and phone proxy tabs: testMainGroupLatency, then `nodes`
// (while it lives) tells its listeners and the toast "延迟测试完成" shows. A run that fails is
// logged and ends there.
void testMainGroupLatencyAndTell(AppController &controller, NodeController *nodes);

inline constexpr qsizetype latencyBatchSize = 100;

} // namespace talv
