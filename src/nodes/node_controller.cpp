#include "nodes/node_controller.h"
#include "nodes/log_category.h"

#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/app_controller.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/global_state.h"
#include "nodes/latency_tests.h"
#include "nodes/mode_switch.h"
#include "nodes/region_tab_controller.h"
#include "nodes/region_table.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/enum_traits.h"
#include "service_api/api_client.h"
#include "service_api/error_codes.h"
#include "service_api/heartbeat_api.h"
#include "service_api/overlay_requests.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace talv {

namespace {

// Members whose name contains one of these are not listed.
const QStringList excludedNameParts{QStringLiteral("自动选择"), QStringLiteral("全球直连")};

bool isExcluded(const QString &name)
{
    for (const QString &part : excludedNameParts) {
        if (name.contains(part))
            return true;
    }
    return false;
}

} // namespace

void saveLastNode(const QString &name)
{
    if (Preferences *preferences = PreferencesStore::instance().preferences()) {
        if (!preferences->setValue(QString::fromLatin1(PreferencesStore::userLastProxyKey), name))
            qCWarning(nodesLog).noquote() << "[Nodes] the selected node could not be stored";
    }
}

NodeController::NodeController(AppController *controller, ApiClient *api, QObject *parent)
    : QObject(parent), m_controller(controller), m_api(api),
      m_allNodes(std::make_shared<QList<NodeEntry>>()),
      m_eastAsiaNodes(std::make_shared<QList<NodeEntry>>()),
      m_northAmericaNodes(std::make_shared<QList<NodeEntry>>()),
      m_europeNodes(std::make_shared<QList<NodeEntry>>()),
      m_otherNodes(std::make_shared<QList<NodeEntry>>())
{
    // The heartbeat runs while the connection does, however it was started.
    if (AppController *app = appController()) {
        ConnectionSession &session = app->state().session();
        connect(&session, &ConnectionSession::statusChanged, this, [this](SDConnectStatus status) {
            if (status == SDConnectStatus::wait)
                onHeartbeatStop();
            else
                onConnectStatusChanged(status);
        });
        if (session.status() == SDConnectStatus::connected)
            startHeartbeat();
    }
}

NodeController::~NodeController() = default;

AppController *NodeController::appController() const
{
    return m_controller ? m_controller.data() : GlobalState::instance().appController();
}

HeartbeatApi &NodeController::heartbeat()
{
    if (!m_heartbeat)
        m_heartbeat = new HeartbeatApi(m_api ? *m_api : ApiClient::instance(), this);
    return *m_heartbeat;
}

int NodeController::currentTab()
{
    return ControllerRegistry::instance().put<RegionTabController>().selectedIndex();
}

void NodeController::onInit()
{
    subscribeNodeUpdates();
}

void NodeController::subscribeNodeUpdates()
{
    AppController *controller = appController();
    qCDebug(nodesLog).noquote() << QStringLiteral("订阅节点通知！！！！！！！！！！！")
                                << controller;
    if (!controller)
        return;
    connect(controller, &AppController::profileRefreshed, this, &NodeController::onProfileRefreshed,
            Qt::UniqueConnection);
    QPointer<AppController> target(controller);
    QTimer::singleShot(timings().nodeModeResetDelay, this, [target] {
        if (!target)
            return;
        target->holders().clashConfig->setMode(Mode::rule);
        target->changeMode(Mode::rule);
    });
}

void NodeController::onProfileRefreshed()
{
    reloadNodes();
}

void NodeController::reloadNodes(Done<> done)
{
    done = tiedTo(this, std::move(done));
    for (QList<NodeEntry> *list :
         {m_allNodes.get(), m_eastAsiaNodes.get(), m_northAmericaNodes.get(), m_europeNodes.get(),
          m_otherNodes.get()})
        list->clear();
    AppController *controller = appController();
    if (!controller) {
        done(failed(QStringLiteral("no application controller")));
        return;
    }
    QList<Group> mainGroups;
    const QList<Group> &groups = controller->holders().appState->groups();
    if (groups.isEmpty())
        OverlayRequests::instance().toast(
            formatCodedMessage(QStringLiteral("节点错误"), error_code::ND01));
    for (const Group &group : groups) {
        if (group.name == mainGroupName())
            mainGroups.append(group);
    }

    // The main groups in turn: listed, the saved node restored once, then their latencies tested.
    struct Reload : std::enable_shared_from_this<Reload>
    {
        QPointer<NodeController> owner;
        QPointer<AppController> controller;
        QList<Group> groups;
        Done<> done;

        void step(qsizetype index)
        {
            if (!owner || !controller)
                return;
            if (index >= groups.size()) {
                done(succeeded());
                return;
            }
            const Group &group = groups.at(index);
            owner->m_mainGroup = group;
            const QString testUrl = group.testUrl.value_or(QString());
            for (const Proxy &member : group.all) {
                if (isExcluded(member.name))
                    continue;
                owner->addToRegion(member, testUrl);
                owner->m_allNodes->append(NodeEntry{NodeEntry::nextId(), member, testUrl});
            }
            if (owner->m_firstLoad)
                owner->restoreLastNode();
            testNodeLatencies(*controller, group.all, testUrl,
                              [self = shared_from_this(), index](const Result<> &status) {
                                  if (!status.ok())
                                      self->done(status);
                                  else
                                      self->step(index + 1);
                              });
        }
    };
    auto reload = std::make_shared<Reload>();
    reload->owner = this;
    reload->controller = controller;
    reload->groups = mainGroups;
    reload->done = std::move(done);
    reload->step(0);
}

void NodeController::restoreLastNode()
{
    std::optional<QString> saved;
    if (Preferences *preferences = PreferencesStore::instance().preferences())
        saved = preferences->value(QString::fromLatin1(PreferencesStore::userLastProxyKey));
    const QList<NodeEntry> *list = listOfTab(currentTab());
    if (list->isEmpty()) {
        // Nothing to restore into: the next reload that finds nodes restores the saved node.
        emit changed();
        OverlayRequests::instance().dismissLoading();
        return;
    }
    const int index = indexOfNode(saved);
    selectNode(index < 0 ? 0 : index);
    emit changed();
    m_firstLoad = false;
    OverlayRequests::instance().dismissLoading();
}

QList<NodeEntry> *NodeController::listOfTab(int tab) const
{
    switch (tab) {
    case 0:
        return m_allNodes.get();
    case 1:
        return m_eastAsiaNodes.get();
    case 2:
        return m_northAmericaNodes.get();
    case 3:
        return m_europeNodes.get();
    case 4:
        return m_otherNodes.get();
    default:
        return nullptr;
    }
}

NodeList NodeController::nodesOfTab(int tab) const
{
    switch (tab) {
    case 0:
        return m_allNodes;
    case 1:
        return m_eastAsiaNodes;
    case 2:
        return m_northAmericaNodes;
    case 3:
        return m_europeNodes;
    case 4:
        return m_otherNodes;
    default:
        return std::make_shared<const QList<NodeEntry>>();
    }
}

int NodeController::indexOfNode(const std::optional<QString> &name) const
{
    if (!name)
        return -1;
    const QList<NodeEntry> *list = listOfTab(currentTab());
    if (!list)
        return -1;
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (list->at(i).proxy.name == *name)
            return int(i);
    }
    return -1;
}

void NodeController::addToRegion(const Proxy &node, const std::optional<QString> &testUrl)
{
    const QString region = RegionTable::groupOf(node.name);
    QList<NodeEntry> *list = m_otherNodes.get();
    if (region == QStringLiteral("东亚"))
        list = m_eastAsiaNodes.get();
    else if (region == QStringLiteral("北美"))
        list = m_northAmericaNodes.get();
    else if (region == QStringLiteral("欧洲"))
        list = m_europeNodes.get();
    list->append(NodeEntry{NodeEntry::nextId(), node, testUrl.value_or(QString())});
}

void NodeController::selectNode(int index)
{
    const QList<NodeEntry> *list = listOfTab(currentTab());
    if (!list || index < 0 || index >= list->size()) {
        qCWarning(nodesLog).noquote() << "[Nodes] no node at" << index << "of the current tab";
        return;
    }
    m_selectedIndex = index;
    const NodeEntry entry = list->at(index);
    m_selectedProxy = entry.proxy;
    m_selectedName = entry.proxy.name;
    m_selectedTestUrl = entry.testUrl;
    saveLastNode(m_selectedName);

    AppController *controller = appController();
    if (!controller)
        return;
    const Mode mode = controller->holders().clashConfig->mode();
    if (mode == Mode::rule)
        controller->changeProxy(mainGroupName(), m_selectedName);
    else if (mode == Mode::global)
        controller->changeProxy(globalGroupName(), m_selectedName);

    refreshDisplayLatency();
    qCDebug(nodesLog).noquote() << QStringLiteral("切换节点：") + enumText(mode) +
                                       QLatin1Char(' ') + m_selectedName +
                                       QStringLiteral("  ----- 选择的延时：") +
                                       QString::number(m_displayLatency);
}

bool NodeController::refreshDisplayLatency()
{
    AppController *controller = appController();
    if (!controller)
        return false;
    AppState *state = controller->holders().appState;
    if (state != m_watchedState) {
        if (m_watchedState)
            disconnect(m_watchedState, nullptr, this, nullptr);
        m_watchedState = state;
        if (state) {
            connect(state, &AppState::changed, this, [this] {
                if (!m_selectedName.isEmpty() && refreshDisplayLatency())
                    emit displayLatencyChanged();
            });
        }
    }
    const std::optional<qint64> latency =
        controller->latencyFor(m_selectedName, controller->effectiveTestUrl(m_selectedTestUrl));
    // The measured value as it is: -1 for a failed test, 0 while none is known.
    const int shown = !latency       ? 0
                      : *latency < 0 ? -1
                                     : int(qMin<qint64>(*latency, std::numeric_limits<int>::max()));
    if (shown == m_displayLatency)
        return false;
    m_displayLatency = shown;
    return true;
}

NodeList NodeController::filterNodes(const std::optional<QString> &keyword) const
{
    const NodeList list = nodesOfTab(currentTab());
    if (!keyword)
        return list;
    auto filtered = std::make_shared<QList<NodeEntry>>();
    for (const NodeEntry &entry : *list) {
        if (entry.proxy.name.contains(*keyword))
            filtered->append(entry);
    }
    return filtered;
}

bool NodeController::switchMode(Mode mode)
{
    if (mode != Mode::rule && mode != Mode::global)
        return false;
    // The node the screens show as selected, whichever region tab is on screen; only while it is
    // still listed.
    if (!m_selectedProxy)
        return false;
    const QString name = m_selectedProxy->name;
    const bool listed =
        std::any_of(m_allNodes->cbegin(), m_allNodes->cend(),
                    [&name](const NodeEntry &entry) { return entry.proxy.name == name; });
    if (!listed)
        return false;
    AppController *controller = appController();
    if (!controller)
        return false;
    const AppHolders &holders = controller->holders();
    holders.clashConfig->setMode(mode);
    controller->state().updateClashConfig(*holders.appState, *holders.clashConfig, *holders.config,
                                          true, controller, [](const Result<> &status) {
                                              if (!status.ok())
                                                  qCWarning(nodesLog).noquote()
                                                      << "[Nodes] mode switch not sent:"
                                                      << status.error().message;
                                          });
    controller->changeMode(mode);
    controller->changeProxy(mode == Mode::rule ? mainGroupName() : globalGroupName(), name);
    m_modeIndex = mode == Mode::rule ? 0 : 1;
    return true;
}

ModeSwitch &NodeController::modeSwitch()
{
    if (!m_modeSwitch)
        m_modeSwitch = new ModeSwitch(*this, m_api, this);
    return *m_modeSwitch;
}

void NodeController::clearNodes()
{
    for (QList<NodeEntry> *list :
         {m_allNodes.get(), m_eastAsiaNodes.get(), m_northAmericaNodes.get(), m_europeNodes.get(),
          m_otherNodes.get()})
        list->clear();
    emit changed();
}

void NodeController::startHeartbeat()
{
    QPointer<NodeController> self(this);
    heartbeat().start(
        [self] { return self && self->m_selectedProxy ? self->m_selectedProxy->name : QString(); });
}

void NodeController::stopHeartbeat()
{
    if (heartbeatRunning())
        m_heartbeat->stop(); // logs the stop itself
    else
        qCDebug(nodesLog).noquote() << QStringLiteral("停止发送心跳包");
}

bool NodeController::heartbeatRunning() const
{
    return m_heartbeat && m_heartbeat->isRunning();
}

void NodeController::onConnectStatusChanged(SDConnectStatus status)
{
    if (status == SDConnectStatus::connected)
        startHeartbeat();
}

void NodeController::onHeartbeatStop()
{
    stopHeartbeat();
    qCDebug(nodesLog).noquote() << QStringLiteral("关闭心跳------------------------------");
}

} // namespace talv
