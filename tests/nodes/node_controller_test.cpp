// The node catalogue against the stand-in core: the main group sorted into the region tabs, the
// saved node restored and selected in the group of the mode, the mode switch, and the heartbeat
// against the service peer.
#include "base/preferences_store.h"
#include "control/controller_registry.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "nodes/support/node_fixture.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"
#include "support/service_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace talv;
using namespace talv::test;

namespace {

const QString kTestUrl = QStringLiteral("https://t/a");

class NodeControllerTest : public NodeFixture
{
protected:
    void SetUp() override
    {
        NodeFixture::SetUp();
        ASSERT_TRUE(startCore(
            {{"methods", QJsonObject{{"asyncTestDelay", QJsonObject{{"delay_url", kTestUrl}}}}}}));
        nodes = std::make_unique<NodeController>(controller.get());
        appState.setGroups({group("GLOBAL", GroupType::Selector, {"节点选择", "DIRECT"}),
                            group("节点选择", GroupType::Selector,
                                  {"香港 01 自动选择", "全球直连", "香港 01", "美国 02", "德国 01",
                                   "印度 01", "火星 01", "", "日本 01"},
                                  std::nullopt, kTestUrl),
                            group("其他", GroupType::Selector, {"英国 01"})});
    }
    void TearDown() override
    {
        nodes.reset();
        NodeFixture::TearDown();
    }

    Result<> reload()
    {
        std::optional<Result<>> result;
        nodes->reloadNodes([&](const Result<> &status) { result = status; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(failed(QStringLiteral("no end")));
    }
    static QStringList names(const NodeList &list)
    {
        QStringList result;
        for (const NodeEntry &entry : *list)
            result << entry.proxy.name;
        return result;
    }
    static void showTab(int tab)
    {
        ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(tab);
    }
    static void saveNode(const QString &name)
    {
        ASSERT_TRUE(PreferencesStore::instance().preferences()->setValue(
            QString::fromLatin1(PreferencesStore::userLastProxyKey), name));
    }
    static std::optional<QString> savedNode()
    {
        return PreferencesStore::instance().preferences()->value(
            QString::fromLatin1(PreferencesStore::userLastProxyKey));
    }

    std::unique_ptr<NodeController> nodes;
};

} // namespace

TEST_F(NodeControllerTest, ReloadSortsTheListedMembersIntoTheRegionTabsAndTestsAllMembers)
{
    const NodeList kept = nodes->nodesOfTab(0);
    const qint64 round = appState.delayTestRound();
    ASSERT_TRUE(reload().ok());

    EXPECT_EQ(names(nodes->nodesOfTab(0)),
              (QStringList{"香港 01", "美国 02", "德国 01", "印度 01", "火星 01", "", "日本 01"}));
    EXPECT_EQ(names(nodes->nodesOfTab(1)), (QStringList{"香港 01", "日本 01"}));
    EXPECT_EQ(names(nodes->nodesOfTab(2)), QStringList{"美国 02"});
    EXPECT_EQ(names(nodes->nodesOfTab(3)), QStringList{"德国 01"});
    EXPECT_EQ(names(nodes->nodesOfTab(4)), (QStringList{"印度 01", "火星 01", ""}));
    EXPECT_TRUE(nodes->nodesOfTab(5)->isEmpty());
    EXPECT_TRUE(nodes->nodesOfTab(-1)->isEmpty());
    EXPECT_EQ(kept, nodes->nodesOfTab(0)); // refilled in place
    ASSERT_TRUE(nodes->mainGroup().has_value());
    EXPECT_EQ(nodes->mainGroup()->name, QStringLiteral("节点选择"));

    // Every entry has its own number; a node's region entry comes before its entry in all nodes.
    QSet<int> ids;
    for (int tab = 0; tab < 5; ++tab) {
        for (const NodeEntry &entry : *nodes->nodesOfTab(tab)) {
            ids.insert(entry.id);
            EXPECT_EQ(entry.testUrl, kTestUrl);
        }
    }
    EXPECT_EQ(ids.size(), 14);
    EXPECT_LT(nodes->nodesOfTab(2)->at(0).id, nodes->nodesOfTab(0)->at(1).id);

    // The latency run covers the skipped members too, and ends the round.
    EXPECT_EQ(testedNames().size(), 9);
    EXPECT_TRUE(testedNames().contains(QStringLiteral("香港 01 自动选择")));
    EXPECT_EQ(appState.delayTestRound(), round + 1);

    // A second reload rebuilds rather than appends.
    ASSERT_TRUE(reload().ok());
    EXPECT_EQ(nodes->nodesOfTab(0)->size(), 7);
}

TEST_F(NodeControllerTest, TheFirstReloadRestoresTheSavedNodeOfTheCurrentTab)
{
    struct Case
    {
        int tab;
        std::optional<QString> saved;
        QString selected;
        int index;
    };
    const QList<Case> cases{
        {0, QStringLiteral("德国 01"), "德国 01", 2},
        {1, QStringLiteral("日本 01"), "日本 01", 1},
        {1, QStringLiteral("德国 01"), "香港 01", 0}, // not in the tab: its first entry
        {0, std::nullopt, "香港 01", 0},
    };
    int dismissed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        nodes = std::make_unique<NodeController>(controller.get());
        QObject::connect(&OverlayRequests::instance(), &OverlayRequests::loadingDismissed,
                         nodes.get(), [&] { ++dismissed; });
        showTab(c.tab);
        if (c.saved)
            saveNode(*c.saved);
        else
            PreferencesStore::instance().preferences()->remove(
                QString::fromLatin1(PreferencesStore::userLastProxyKey));
        const QStringList before = proxyChanges();
        dismissed = 0;
        QSignalSpy changed(nodes.get(), &NodeController::changed);

        ASSERT_TRUE(reload().ok());
        EXPECT_FALSE(nodes->firstLoad());
        EXPECT_EQ(nodes->selectedName(), c.selected);
        EXPECT_EQ(nodes->selectedIndex(), c.index);
        ASSERT_TRUE(nodes->selectedProxy().has_value());
        EXPECT_EQ(nodes->selectedProxy()->name, c.selected);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(savedNode(), c.selected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxyChanges().size() > before.size(); }, 5000));
        EXPECT_EQ(proxyChanges().last(), QStringLiteral("节点选择/") + c.selected);

        // Later reloads keep the selection as it is.
        saveNode(QStringLiteral("美国 02"));
        ASSERT_TRUE(reload().ok());
        EXPECT_EQ(nodes->selectedName(), c.selected);
        EXPECT_EQ(changed.size(), 1);
    }
}

TEST_F(NodeControllerTest, WithoutGroupsAToastAndWithoutNodesNoSelection)
{
    QStringList toasts;
    QObject::connect(&OverlayRequests::instance(), &OverlayRequests::toastRequested, nodes.get(),
                     [&](const QString &text) { toasts << text; });
    appState.setGroups({});
    ASSERT_TRUE(reload().ok());
    EXPECT_EQ(toasts, QStringList{"节点错误 [ND01]"});
    EXPECT_TRUE(nodes->firstLoad());
    EXPECT_FALSE(nodes->mainGroup().has_value());

    // Every member skipped: nothing to select into; the next reload with nodes restores.
    appState.setGroups({group("节点选择", GroupType::Selector, {"自动选择", "全球直连"})});
    ASSERT_TRUE(reload().ok());
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(nodes->nodesOfTab(0)->isEmpty());
    EXPECT_TRUE(nodes->firstLoad());
    EXPECT_FALSE(nodes->selectedProxy().has_value());
    nodes->selectNode(0); // no entry: nothing happens
    EXPECT_FALSE(nodes->selectedProxy().has_value());
    nodes->switchMode(Mode::global);
    EXPECT_EQ(clash.mode(), Mode::rule);

    appState.setGroups({group("节点选择", GroupType::Selector, {"日本 01"})});
    ASSERT_TRUE(reload().ok());
    EXPECT_FALSE(nodes->firstLoad());
    EXPECT_EQ(nodes->selectedName(), QStringLiteral("日本 01"));
}

TEST_F(NodeControllerTest, TheShownLatencyIsTheOneStoredUnderTheMainGroupsTestUrl)
{
    ASSERT_TRUE(reload().ok());
    const QList<std::pair<std::optional<qint64>, int>> cases{
        {std::nullopt, 0}, {-1, -1}, {-7, -1}, {0, 0}, {250, 250}, {123, 123}};
    for (const auto &[stored, shown] : cases) {
        SCOPED_TRACE(stored.value_or(-99));
        const QString name = QStringLiteral("美国 02");
        appState.setDelay(Delay{name, kTestUrl, stored});
        nodes->selectNode(1);
        EXPECT_EQ(nodes->displayLatency(), shown);
    }
    // Results under another URL are not found.
    appState.setDelay(Delay{QStringLiteral("德国 01"), kTestUrl, std::nullopt});
    appState.setDelay(Delay{QStringLiteral("德国 01"), config.appSetting().testUrl, 300});
    nodes->selectNode(2);
    EXPECT_EQ(nodes->displayLatency(), 0);

    // A result that comes after the selection is shown, and observers hear of it; results of
    // other nodes change nothing.
    QSignalSpy notified(nodes.get(), &NodeController::displayLatencyChanged);
    appState.setDelay(Delay{QStringLiteral("美国 02"), kTestUrl, 90});
    EXPECT_EQ(notified.size(), 0);
    appState.setDelay(Delay{QStringLiteral("德国 01"), kTestUrl, 310});
    EXPECT_EQ(nodes->displayLatency(), 310);
    EXPECT_EQ(notified.size(), 1);
    appState.setDelay(Delay{QStringLiteral("德国 01"), kTestUrl, -1});
    EXPECT_EQ(nodes->displayLatency(), -1);
    EXPECT_EQ(notified.size(), 2);
}

TEST_F(NodeControllerTest, TheSelectionGoesToTheGroupOfTheMode)
{
    ASSERT_TRUE(reload().ok());
    const QList<std::pair<Mode, QString>> cases{
        {Mode::global, "GLOBAL/美国 02"}, {Mode::rule, "节点选择/美国 02"}, {Mode::direct, ""}};
    for (const auto &[mode, change] : cases) {
        SCOPED_TRACE(change.toStdString());
        clash.setMode(mode);
        const qsizetype before = proxyChanges().size();
        nodes->selectNode(1);
        EXPECT_EQ(nodes->selectedName(), QStringLiteral("美国 02"));
        if (change.isEmpty()) {
            // Time for a change to go out: none does (a check that nothing happens).
            QTest::qWait(100);
            EXPECT_EQ(proxyChanges().size(), before);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return proxyChanges().size() > before; }, 5000));
            EXPECT_EQ(proxyChanges().last(), change);
        }
    }
}

TEST_F(NodeControllerTest, FilterKeepsTheTabListItselfWithoutAKeyword)
{
    ASSERT_TRUE(reload().ok());
    EXPECT_EQ(nodes->filterNodes(), nodes->nodesOfTab(0));
    EXPECT_EQ(names(nodes->filterNodes(QStringLiteral("港"))), QStringList{"香港 01"});
    const NodeList all = nodes->filterNodes(QString());
    EXPECT_NE(all, nodes->nodesOfTab(0));
    EXPECT_EQ(*all, *nodes->nodesOfTab(0));
    showTab(3);
    EXPECT_TRUE(nodes->filterNodes(QStringLiteral("港"))->isEmpty());
    EXPECT_EQ(nodes->indexOfNode(QStringLiteral("德国 01")), 0);
    EXPECT_EQ(nodes->indexOfNode(QStringLiteral("香港 01")), -1);
    EXPECT_EQ(nodes->indexOfNode(std::nullopt), -1);

    // Clearing empties the lists, keeps the selection and notifies.
    QSignalSpy changed(nodes.get(), &NodeController::changed);
    const QString selected = nodes->selectedName();
    nodes->clearNodes();
    EXPECT_EQ(changed.size(), 1);
    for (int tab = 0; tab < 5; ++tab)
        EXPECT_TRUE(nodes->nodesOfTab(tab)->isEmpty());
    EXPECT_EQ(nodes->selectedName(), selected);
    EXPECT_FALSE(selected.isEmpty());
}

TEST_F(NodeControllerTest, SwitchModeChangesTheCoreAndTheProfilesGroupName)
{
    ASSERT_TRUE(reload().ok());
    nodes->selectNode(1);
    const qsizetype updates = requests(QStringLiteral("updateConfig")).size();

    nodes->switchMode(Mode::direct);
    EXPECT_EQ(clash.mode(), Mode::rule);
    EXPECT_EQ(nodes->modeIndex(), 0);

    nodes->switchMode(Mode::global);
    EXPECT_EQ(clash.mode(), Mode::global);
    EXPECT_EQ(nodes->modeIndex(), 1);
    EXPECT_EQ(config.currentProfile()->currentGroupName, QStringLiteral("GLOBAL"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxyChanges().contains("GLOBAL/美国 02"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return requests(QStringLiteral("updateConfig")).size() > updates; }, 5000));

    nodes->switchMode(Mode::rule);
    EXPECT_EQ(clash.mode(), Mode::rule);
    EXPECT_EQ(nodes->modeIndex(), 0);
    EXPECT_EQ(config.currentProfile()->currentGroupName, QStringLiteral("Proxy"));
}

TEST_F(NodeControllerTest, TheRegisteredControllerReloadsOnProfileRefreshAndForcesTheRuleMode)
{
    clash.setMode(Mode::global);
    NodeController &registered = ControllerRegistry::instance().put<NodeController>(
        [this] { return std::make_unique<NodeController>(controller.get()); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return clash.mode() == Mode::rule; }, 5000));
    EXPECT_EQ(config.currentProfile()->currentGroupName, QStringLiteral("Proxy"));

    controller->tellProfileRefreshed(0);
    EXPECT_EQ(registered.nodesOfTab(0)->size(), 7);

    // After the sign-out removed it, a late profile refresh finds nobody to reload.
    ASSERT_TRUE(ControllerRegistry::instance().remove<NodeController>());
    controller->tellProfileRefreshed(0);
    // Time for the late refresh to run: nothing may break.
    QTest::qWait(50);
}

TEST_F(NodeControllerTest, TheHeartbeatCarriesTheSelectedNodeWhileConnected)
{
    ServicePeer peer;
    ASSERT_TRUE(peer.isRunning());
    ApiClient client(peer.apiBaseUrl(), HttpClient::plainTransports());
    bool configured = false;
    ASSERT_TRUE(client.configure(peer.apiBaseUrl(), [&] { configured = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return configured; }, 5000));
    client.setToken(QStringLiteral("token")); // the guard lets requests through
    timings().heartbeatInterval = std::chrono::milliseconds(200);
    nodes = std::make_unique<NodeController>(controller.get(), &client);
    auto beats = [&] {
        QStringList result;
        for (const QJsonObject &entry : peer.journalFor(QStringLiteral("/api/v1/user/heartbeat")))
            result << QJsonDocument::fromJson(
                          entry.value(QStringLiteral("body")).toString().toUtf8())
                          .object()
                          .value(QStringLiteral("selected_node"))
                          .toString();
        return result;
    };

    nodes->onConnectStatusChanged(SDConnectStatus::connecting);
    EXPECT_FALSE(nodes->heartbeatRunning());
    nodes->onConnectStatusChanged(SDConnectStatus::connected);
    EXPECT_TRUE(nodes->heartbeatRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !beats().isEmpty(); }, 5000));
    EXPECT_EQ(beats().first(), QStringLiteral("默认"));

    ASSERT_TRUE(reload().ok()); // selects 香港 01
    peer.clearJournal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !beats().isEmpty(); }, 5000));
    EXPECT_EQ(beats().first(), QStringLiteral("香港 01"));

    nodes->startHeartbeat(); // a second start replaces the timer
    nodes->onHeartbeatStop();
    EXPECT_FALSE(nodes->heartbeatRunning());
    // A beat already under way arrives before the journal is cleared.
    QTest::qWait(100);
    peer.clearJournal();
    // Several intervals pass: no beat (a check that nothing happens).
    QTest::qWait(600);
    EXPECT_TRUE(beats().isEmpty());
}
