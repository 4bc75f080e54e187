#include "screens/phone/support/phone_world.h"

#include "control/controller_registry.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "service_api/api_client.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace talv::test {

namespace {

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The core's answer to getProxies: GLOBAL over the main group, the main group over the nodes.
QString proxiesText(const QList<CoreNode> &nodes)
{
    const QString main = NodeController::mainGroupName();
    QJsonArray names;
    QJsonObject proxies;
    for (const CoreNode &node : nodes) {
        names.append(node.name);
        proxies.insert(node.name, QJsonObject{{"name", node.name}, {"type", "Shadowsocks"}});
    }
    proxies.insert(QStringLiteral("GLOBAL"),
                   QJsonObject{{"name", "GLOBAL"},
                               {"type", "Selector"},
                               {"now", main},
                               {"all", QJsonArray{main, QStringLiteral("DIRECT")}}});
    proxies.insert(main, QJsonObject{{"name", main},
                                     {"type", "Selector"},
                                     {"now", nodes.isEmpty() ? QString() : nodes.first().name},
                                     {"all", names}});
    proxies.insert(QStringLiteral("DIRECT"), QJsonObject{{"name", "DIRECT"}, {"type", "Direct"}});
    return jsonText(proxies);
}

} // namespace

bool PhoneWorld::start(const QString &folder, const QList<CoreNode> &nodes,
                       const QJsonObject &laterTests)
{
    QJsonObject byProxy;
    for (const CoreNode &node : nodes) {
        // Tests whether a latency was given, not its value, so 0 and -1 are both scripted. Nodes A
        // (50), B (none) and C (-1) give entries for A and C only.
        if (node.latency)
            byProxy.insert(node.name, QJsonObject{{"delay_value", *node.latency}});
    }
    QJsonValue tests = QJsonObject{{"by_proxy", byProxy}};
    // An array holds successive answers. The first load asks once per node, so three nodes take
    // entries 0 to 2 and laterTests is entry 3.
    if (!laterTests.isEmpty()) {
        QJsonArray rounds;
        for (qsizetype i = 0; i < nodes.size(); ++i)
            rounds.append(tests);
        rounds.append(laterTests);
        tests = rounds;
    }
    const QJsonObject script{
        {"methods", QJsonObject{{"getProxies", QJsonObject{{"data", proxiesText(nodes)}}},
                                {"asyncTestDelay", tests}}}};
    const QString scriptPath = QDir(folder).filePath(QStringLiteral("core_script.json"));
    m_journal = QDir(folder).filePath(QStringLiteral("core_journal.jsonl"));
    if (!writeFile(scriptPath, QJsonDocument(script).toJson()))
        return false;
    // Both variables must be set before the core is made, and they are unset on failure too, so
    // that no later core inherits this script or journal.
    qputenv("TALV_CORE_SCRIPT", scriptPath.toLocal8Bit());
    qputenv("TALV_CORE_JOURNAL", m_journal.toLocal8Bit());
    std::unique_ptr<CoreService> service = standInCoreService();
    QSignalSpy connected(service.get(), &CoreService::connected);
    const bool up = connected.wait(15000);
    qunsetenv("TALV_CORE_SCRIPT");
    qunsetenv("TALV_CORE_JOURNAL");
    if (!up)
        return false;
    buildController(std::move(service));
    GlobalState::instance().setAppController(controller.get());

    // A node controller of another world (the gallery draws the forms in one process) goes.
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.remove<NodeController>();
    registry.put<RegionTabController>();
    NodeController &controllerOfNodes = registry.put<NodeController>([] {
        return std::make_unique<NodeController>(GlobalState::instance(), ApiClient::instance());
    });
    std::optional<Result<>> read;
    state->updateGroups(appState, controller.get(), [&](const Result<> &status) { read = status; });
    if (!soon([&] { return read.has_value(); }, 10000) || !read->ok())
        return false;
    std::optional<Result<>> loaded;
    controllerOfNodes.reloadNodes([&](const Result<> &status) { loaded = status; });
    return soon([&] { return loaded.has_value(); }, 20000) && loaded->ok();
}

// The global pointer is cleared before the controller is dropped, so it never dangles, and only if
// it is still this world's.
void PhoneWorld::stop()
{
    ControllerRegistry::instance().clearForTesting();
    if (GlobalState::instance().appController() == controller.get())
        GlobalState::instance().setAppController(nullptr);
    dropController();
}

// Valid only between a start() that got as far as registering the controller and stop(), because
// the lookup is dereferenced unchecked.
NodeController &PhoneWorld::nodes() const
{
    return *ControllerRegistry::instance().find<NodeController>();
}

QStringList PhoneWorld::proxyChanges() const
{
    return coreProxyChanges(m_journal);
}

qsizetype PhoneWorld::latencyTests() const
{
    qsizetype count = 0;
    // The comparison adds 1 for a match and 0 otherwise. The count includes the tests made by
    // start() itself, so compare against a value taken earlier.
    for (const QJsonObject &request : coreRequests(m_journal))
        count +=
            request.value(QStringLiteral("method")).toString() == QLatin1String("asyncTestDelay");
    return count;
}

} // namespace talv::test
