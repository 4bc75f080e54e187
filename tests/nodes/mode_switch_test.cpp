// The mode switch against the stand-in core: the node sent with the mode is the node selected,
// whichever region tab is on screen, and a switch that cannot happen changes and says nothing.
#include "control/controller_registry.h"
#include "nodes/mode_switch.h"
#include "nodes/node_controller.h"
#include "nodes/region_tab_controller.h"
#include "nodes/support/node_fixture.h"
#include "service_api/api_client.h"
#include "service_api/overlay_requests.h"

#include <QSignalSpy>
#include <QTest>

using namespace talv;
using namespace talv::test;

namespace {

class ModeSwitchTest : public NodeFixture
{
protected:
    void SetUp() override
    {
        NodeFixture::SetUp();
        ASSERT_TRUE(startCore());
        nodes = std::make_unique<NodeController>(controller.get());
        // 全部: 美国 01, 香港 02, 日本 03; 东亚: 香港 02, 日本 03; 其他: none.
        appState.setGroups(
            {group("GLOBAL", GroupType::Selector, {"节点选择", "DIRECT"}),
             group("节点选择", GroupType::Selector, {"美国 01", "香港 02", "日本 03"})});
        QObject::connect(&OverlayRequests::instance(), &OverlayRequests::toastRequested,
                         nodes.get(), [this](const QString &text) { toasts << text; });
    }
    void TearDown() override
    {
        nodes.reset();
        NodeFixture::TearDown();
    }

    void reload()
    {
        std::optional<Result<>> result;
        nodes->reloadNodes([&](const Result<> &status) { result = status; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    }
    static void showTab(int tab)
    {
        ControllerRegistry::instance().put<RegionTabController>().setSelectedIndex(tab);
    }

    std::unique_ptr<NodeController> nodes;
    QStringList toasts;
};

TEST_F(ModeSwitchTest, TheNodeSentIsTheNodeSelectedWhateverTabIsShown)
{
    showTab(0);
    reload();
    nodes->selectNode(1);
    ASSERT_EQ(nodes->selectedName(), QStringLiteral("香港 02"));
    QSignalSpy switched(&nodes->modeSwitch(), &ModeSwitch::switched);
    QSignalSpy configured(&ApiClient::instance(), &ApiClient::baseUrlChanged);

    const struct
    {
        int tab; // shown when the mode is picked
        int index;
        Mode mode;
        const char *change;
        const char *toast;
    } cases[] = {
        // 东亚 is shown: its second entry is 日本 03, but 香港 02 is the one selected.
        {1, 1, Mode::global, "GLOBAL/香港 02", "已切换到全局模式"},
        // An empty region is shown.
        {4, 0, Mode::rule, "节点选择/香港 02", "已切换到智能模式"},
        {4, 1, Mode::global, "GLOBAL/香港 02", "已切换到全局模式"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        showTab(c.tab);
        const qsizetype before = proxyChanges().size();
        EXPECT_TRUE(nodes->modeSwitch().select(c.index));
        EXPECT_EQ(clash.mode(), c.mode);
        EXPECT_EQ(nodes->modeIndex(), c.index);
        EXPECT_EQ(toasts.last(), QString::fromUtf8(c.toast));
        EXPECT_EQ(switched.last().at(0).toInt(), c.index);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return proxyChanges().mid(before).contains(QString::fromUtf8(c.change)); },
            5000));
    }
    EXPECT_EQ(configured.size(), 3);
    // 日本 03 sits where 香港 02 sits in 全部, in 东亚: it is never sent.
    EXPECT_FALSE(proxyChanges().contains(QStringLiteral("GLOBAL/日本 03")));
    EXPECT_EQ(nodes->selectedName(), QStringLiteral("香港 02"));
}

TEST_F(ModeSwitchTest, ASwitchThatCannotHappenChangesAndSaysNothing)
{
    QSignalSpy configured(&ApiClient::instance(), &ApiClient::baseUrlChanged);
    // No node selected yet (nothing listed), then a selection no longer listed (signed out), and
    // an index that is no mode.
    const struct
    {
        const char *what;
        std::function<void()> prepare;
        int index;
    } cases[] = {
        {"nothing listed", [] {}, 1},
        {"selection no longer listed",
         [this] {
             reload();
             nodes->clearNodes();
         },
         1},
        {"no such mode", [this] { reload(); }, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        QSignalSpy switched(&nodes->modeSwitch(), &ModeSwitch::switched);
        const qsizetype changes = proxyChanges().size();
        EXPECT_FALSE(nodes->modeSwitch().select(c.index));
        EXPECT_EQ(clash.mode(), Mode::rule);
        EXPECT_EQ(nodes->modeIndex(), 0);
        EXPECT_TRUE(toasts.isEmpty());
        EXPECT_TRUE(switched.isEmpty());
        // Time for a change to go out: none does (a check that nothing happens).
        QTest::qWait(100);
        EXPECT_EQ(proxyChanges().size(), changes);
    }
    EXPECT_TRUE(configured.isEmpty());
}

} // namespace
