#pragma once

#include "base/done.h"
#include "nodes/node_entry.h"
#include "records/enums.h"
#include "records/group.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace talv {

class ApiClient;
class AppState;
class AppController;
class HeartbeatApi;
class ModeSwitch;
class RegionTabController;

// A list of node entries shared with the screens: the controller clears and refills its lists in
// place, so a page that keeps one sees later reloads.
using NodeList = std::shared_ptr<const QList<NodeEntry>>;

// Writes the selected node's name under "UserLastProxy" in the preferences store (nothing when
// the store could not be loaded).
void saveLastNode(const QString &name);

// The nodes of the core's main group ("节点选择") sorted into the five region tabs, the node the
// user selected and the latency shown for it, the switch between the smart (rule) and the global
// mode, and the heartbeat while a connection is up. Lives in the controller registry from its
// registration to the sign-out. Observers connect to `changed`. UI thread only.
class NodeController final : public QObject
{
    Q_OBJECT
public:
    // Acts through `controller` (the application controller in use when null) and sends the
    // heartbeat through `api` (the process's API client when null); both must outlive it.
    explicit NodeController(AppController *controller = nullptr, ApiClient *api = nullptr,
                            QObject *parent = nullptr);
    ~NodeController() override;

    static QString mainGroupName() { return QStringLiteral("节点选择"); }
    static QString globalGroupName() { return QStringLiteral("GLOBAL"); }

    // The registry's hook: subscribeNodeUpdates.
    void onInit();
    // Makes the application controller's profileRefreshed reload the nodes (once per controller),
    // and timings().nodeModeResetDelay later sets the rule mode (ClashConfig and changeMode).
    void subscribeNodeUpdates();
    // Rebuilds the five lists from AppState's groups; the first time the main group is found,
    // restores the saved node and notifies; then tests the main group's latencies. Fails with the
    // latency run's error.
    void reloadNodes(Done<> done = {});

    // The list of a tab (0 to 4); another number gives a new empty list.
    [[nodiscard]] NodeList nodesOfTab(int tab) const;
    // Position of the first entry of the current tab with that node name; -1 when absent.
    [[nodiscard]] int indexOfNode(const std::optional<QString> &name) const;
    // Appends a new entry to the region list of the node's name.
    void addToRegion(const Proxy &node, const std::optional<QString> &testUrl);
    // Selects the entry at `index` of the current tab: remembered, chosen in the core's group of
    // the current mode, its latency shown. An index outside the list selects nothing. Does not
    // notify.
    void selectNode(int index);
    // Entries of the current tab whose node name contains `keyword`; with none, the tab's list
    // itself.
    [[nodiscard]] NodeList filterNodes(const std::optional<QString> &keyword = std::nullopt) const;
    // Switches the core to rule or global and chooses the selected node in that mode's group;
    // other modes, or no selected node among the listed ones, change nothing. True when switched.
    bool switchMode(Mode mode);
    // The mode switch of the screens and the tray, over this controller.
    [[nodiscard]] ModeSwitch &modeSwitch();
    // Empties the five lists and notifies; the selection stays.
    void clearNodes();

    // Sends one heartbeat now and one per timings().heartbeatInterval while running, each with
    // the node selected at that moment ("默认" when none). A running timer is replaced.
    void startHeartbeat();
    void stopHeartbeat();
    [[nodiscard]] bool heartbeatRunning() const;
    // The desktop connect button's status callback: connected starts the heartbeat.
    void onConnectStatusChanged(SDConnectStatus status);
    // The desktop connect button's stop callback.
    void onHeartbeatStop();

    [[nodiscard]] const std::optional<Group> &mainGroup() const { return m_mainGroup; }
    [[nodiscard]] bool firstLoad() const { return m_firstLoad; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] const QString &selectedName() const { return m_selectedName; }
    [[nodiscard]] const std::optional<Proxy> &selectedProxy() const { return m_selectedProxy; }
    // The latency of the selected node as measured (ms) under its entry's test URL: -1 when its
    // test failed, 0 when it has no result yet. Follows new results (displayLatencyChanged).
    [[nodiscard]] int displayLatency() const { return m_displayLatency; }
    // 0 after a switch to rule, 1 after a switch to global.
    [[nodiscard]] int modeIndex() const { return m_modeIndex; }

    // Emits `changed`: the shown lists or the selection changed outside the controller.
    void notifyChanged() { emit changed(); }

signals:
    void changed();
    // A new result changed displayLatency of the selected node.
    void displayLatencyChanged();

private:
    [[nodiscard]] AppController *appController() const;
    [[nodiscard]] HeartbeatApi &heartbeat();
    [[nodiscard]] QList<NodeEntry> *listOfTab(int tab) const;
    [[nodiscard]] static int currentTab();
    void restoreLastNode();
    // Reads the selected node's latency again; true when the shown value changed. Watches the
    // application state the value comes from.
    bool refreshDisplayLatency();
    void onProfileRefreshed();

    QPointer<AppController> m_controller;
    ApiClient *m_api;
    HeartbeatApi *m_heartbeat = nullptr;
    ModeSwitch *m_modeSwitch = nullptr;

    std::optional<Group> m_mainGroup;
    bool m_firstLoad = true;
    int m_selectedIndex = 0;
    QString m_selectedName;
    std::optional<Proxy> m_selectedProxy;
    QString m_selectedTestUrl;
    int m_displayLatency = 0;
    QPointer<AppState> m_watchedState;
    int m_modeIndex = 0;

    std::shared_ptr<QList<NodeEntry>> m_allNodes;
    std::shared_ptr<QList<NodeEntry>> m_eastAsiaNodes;
    std::shared_ptr<QList<NodeEntry>> m_northAmericaNodes;
    std::shared_ptr<QList<NodeEntry>> m_europeNodes;
    std::shared_ptr<QList<NodeEntry>> m_otherNodes;
};

} // namespace talv
