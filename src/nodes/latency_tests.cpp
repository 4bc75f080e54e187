#include "nodes/latency_tests.h"
#include "nodes/log_category.h"

#include "control/app_controller.h"
#include "control/global_state.h"
#include "core_bridge/core_interface.h"
#include "nodes/node_controller.h"
#include "records/app_state.h"
#include "service_api/overlay_requests.h"

#include <QPointer>

#include <memory>

namespace talv {

namespace {

const QString mainGroupName = QStringLiteral("节点选择");

// One run of tests: which have ended, with which error, and which batch is awaited.
struct LatencyRun
{
    QPointer<AppController> controller;
    QList<bool> ended;
    QList<QString> errors;
    qsizetype batch = 0;
    bool finished = false;
    Done<> done;

    // Moves on over the batches whose tests have all ended.
    void advance()
    {
        const qsizetype count = ended.size();
        while (!finished) {
            const qsizetype from = batch * latencyBatchSize;
            if (from >= count) {
                finished = true;
                if (controller) {
                    AppState &appState = *controller->holders().appState;
                    appState.setDelayTestRound(appState.delayTestRound() + 1);
                }
                done(succeeded());
                return;
            }
            const qsizetype to = std::min(count, from + latencyBatchSize);
            for (qsizetype i = from; i < to; ++i) {
                if (!ended.at(i))
                    return;
            }
            for (qsizetype i = from; i < to; ++i) {
                if (!errors.at(i).isNull()) {
                    finished = true;
                    done(failed(errors.at(i)));
                    return;
                }
            }
            ++batch;
        }
    }
};

// The main groups tested one after the other; held by the pending test only.
struct MainGroupRun : std::enable_shared_from_this<MainGroupRun>
{
    QPointer<AppController> controller;
    QList<QList<Proxy>> members;
    QStringList testUrls;
    Done<> done;

    void step(qsizetype index)
    {
        if (!controller)
            return;
        if (index >= members.size()) {
            done(succeeded());
            return;
        }
        testNodeLatencies(*controller, members.at(index), testUrls.at(index),
                          [self = shared_from_this(), index](const Result<> &status) {
                              if (!status.ok())
                                  self->done(status);
                              else
                                  self->step(index + 1);
                          });
    }
};

} // namespace

void testNodeLatencies(AppController &controller, const QList<Proxy> &nodes,
                       const QString &groupTestUrl, Done<> done)
{
    const QString testUrl = controller.effectiveTestUrl(groupTestUrl);
    const AppState &appState = *controller.holders().appState;
    QStringList names;
    for (const Proxy &node : nodes) {
        const QString name = appState.resolveProxyName(node.name);
        if (!names.contains(name))
            names.append(name);
    }

    auto run = std::make_shared<LatencyRun>();
    run->controller = &controller;
    run->ended = QList<bool>(names.size(), false);
    run->errors = QList<QString>(names.size());
    run->done = tiedTo(&controller, std::move(done));

    CoreInterface &core = controller.state().core();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        controller.setDelay(Delay{name, testUrl, 0});
        auto ended = [run, i, name, testUrl](const Result<Delay> &result) {
            // Kept under the URL asked, where the views look for it.
            Delay measured{name, testUrl, -1};
            if (result.ok()) {
                measured = result.value();
                measured.url = testUrl;
            } else {
                // A test that ended in an error shows as failed, not as the 0 of its start.
                qCWarning(nodesLog).noquote() << "[Latency] test failed:" << result.error().message;
                run->errors[i] = result.error().message;
            }
            if (run->controller)
                run->controller->setDelay(measured);
            run->ended[i] = true;
            run->advance();
        };
        core.getDelay(name, testUrl, &controller, std::move(ended));
    }
    run->advance();
}

void testMainGroupLatency(AppController &controller, Done<> done)
{
    auto run = std::make_shared<MainGroupRun>();
    run->controller = &controller;
    for (const Group &group : controller.holders().appState->groups()) {
        if (group.name == mainGroupName) {
            run->members.append(group.all);
            run->testUrls.append(group.testUrl.value_or(QString()));
        }
    }
    run->done = tiedTo(&controller, std::move(done));
    run->step(0);
}

void testMainGroupLatencyAndTell(AppController &controller, NodeController *nodes)
{
    QPointer<NodeController> listeners(nodes);
    testMainGroupLatency(controller, [listeners](const Result<> &status) {
        if (!status.ok()) {
            qCWarning(nodesLog).noquote() << "[Proxy] latency test:" << status.error().message;
            return;
        }
        if (listeners)
            listeners->notifyChanged();
        OverlayRequests::instance().toast(QStringLiteral("延迟测试完成"));
    });
}

} // namespace talv
