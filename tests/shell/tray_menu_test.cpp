// The tray's menu as data, and its items' actions through the menu handler: the connection and the
// mode switch, over the stand-in core.

#include "base/app_path.h"
#include "base/preferences_store.h"
#include "base/timings.h"
#include "control/connection_session.h"
#include "control/controller_registry.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "nodes/node_controller.h"
#include "records/app_state.h"
#include "records/live_state.h"
#include "service_api/account_state.h"
#include "service_api/user_controller.h"
#include "shell/tray_facility.h"
#include "shell/tray_menu.h"
#include "shell/tray_menu_handler.h"
#include "support/controller_stack.h"

#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

TEST(TrayMenuTest, EntriesFollowSignInRunStateAndMode)
{
    const struct
    {
        TrayMenu::Inputs inputs;
        QStringList outline;
    } cases[] = {
        {{false, true, 1}, {"登录", "-", "退出"}},
        {{true, false, 0},
         {"打开面板", "-", "一键加速", "-", "切换模式", "  [x] 智能模式", "  全局模式", "-",
          "退出"}},
        {{true, true, 1},
         {"打开面板", "-", "断开连接", "-", "切换模式", "  智能模式", "  [x] 全局模式", "-",
          "退出"}},
        // Without the node controller neither mode is marked.
        {{true, false, std::nullopt},
         {"打开面板", "-", "一键加速", "-", "切换模式", "  智能模式", "  全局模式", "-", "退出"}},
    };
    for (const auto &c : cases) {
        int counter = 0;
        const TrayMenu menu = TrayMenu::build(c.inputs, counter);
        EXPECT_EQ(menu.outline(), c.outline);
        // The connect item is a check item that is never marked.
        if (const TrayMenuItem *connect = menu.findAction(TrayAction::toggleConnect)) {
            EXPECT_EQ(connect->kind, TrayItemKind::checkItem);
            EXPECT_FALSE(connect->checked);
        }
    }
}

TEST(TrayMenuTest, EveryItemHasAFreshIdThatFindsIt)
{
    int counter = 0;
    const TrayMenu first = TrayMenu::build({true, false, 0}, counter);
    const TrayMenu second = TrayMenu::build({true, false, 0}, counter);
    QSet<int> ids;
    for (const TrayMenu *menu : {&first, &second}) {
        QList<const TrayMenuItem *> all;
        for (const TrayMenuItem &item : menu->items()) {
            all << &item;
            for (const TrayMenuItem &inner : item.children)
                all << &inner;
        }
        for (const TrayMenuItem *item : all) {
            EXPECT_FALSE(ids.contains(item->id)) << item->id;
            ids.insert(item->id);
            EXPECT_EQ(menu->find(item->id), item);
        }
    }
    // An id of the earlier menu is not in the later one.
    EXPECT_EQ(second.find(first.items().first().id), nullptr);
    EXPECT_EQ(ids.size(), 18); // nine items per menu, two of them in the submenu
}

// The system tray as far as the handler uses it.
class RecordingTray final : public TrayFacility
{
public:
    void destroyIcon() override { calls << QStringLiteral("destroy"); }
    void setIcon(const QString &file) override { calls << QStringLiteral("icon ") + file; }
    void setToolTip(const QString &text) override { calls << QStringLiteral("tip ") + text; }
    void setContextMenu(const TrayMenu &menu) override
    {
        calls << QStringLiteral("menu");
        handed = menu.outline();
    }
    QStringList calls;
    QStringList handed;
};

class RecordingShell final : public DesktopShell
{
public:
    void show() override { ++shows; }
    void hideToTray() override {}
    void updateTrayMenu(LiveState &, AppState &, bool) override {}
    void exit() override {}
    int shows = 0;
};

class TrayMenuHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ControllerRegistry::instance().put<UserController>();
        DesktopShell::install(shell);
    }
    void TearDown() override
    {
        ControllerRegistry::instance().remove<NodeController>();
        ControllerRegistry::instance().remove<UserController>();
        DesktopShell::install(nullptr);
    }
    void signIn() { ControllerRegistry::instance().find<UserController>()->setLoggedIn(true); }
    int idOf(TrayAction action) const
    {
        const TrayMenuItem *item = handler.menu().findAction(action);
        return item ? item->id : -1;
    }

    RecordingTray tray;
    TrayMenuHandler handler{tray, QStringLiteral("/icons/icon.ico")};
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    LiveState live;
    AppState appState{Mode::rule, {}, 1000};
};

TEST_F(TrayMenuHandlerTest, ARebuildSetsIconTipAndMenuAndFocusMakesTheIconAgain)
{
    handler.updateMenu(live, appState, false);
    EXPECT_EQ(tray.calls, (QStringList{"icon /icons/icon.ico", "tip TalveroApp", "menu"}));
    EXPECT_EQ(tray.handed, (QStringList{"登录", "-", "退出"}));
    tray.calls.clear();
    signIn();
    live.setRunTime(5);
    handler.updateMenu(live, appState, true);
    EXPECT_EQ(tray.calls,
              (QStringList{"destroy", "icon /icons/icon.ico", "tip TalveroApp", "menu"}));
    EXPECT_EQ(tray.handed.value(2), QStringLiteral("断开连接"));
    EXPECT_EQ(handler.rebuildCount(), 2);
}

TEST_F(TrayMenuHandlerTest, ItemsDriveTheConnectionAndTheModeSwitch)
{
    signIn();
    const Timings saved = timings();
    timings() = Timings::scaled(0.05);
    // A core request that times out fails a start: a loaded machine must not make one.
    timings().coreRequestTimeout = std::chrono::milliseconds(5000);
    QTemporaryDir home;
    AppPath::setHomeFolderForTesting(home.path());
    PreferencesStore::resetForTesting();
    talv::test::ControllerStack stack;
    stack.buildController();

    // No application controller nor node controller yet: the items do nothing.
    handler.updateMenu(live, appState, false);
    EXPECT_TRUE(handler.choose(idOf(TrayAction::toggleConnect)));
    EXPECT_TRUE(handler.choose(idOf(TrayAction::globalMode)));
    EXPECT_FALSE(stack.state->startTime().has_value());

    GlobalState::instance().setAppController(stack.controller.get());
    // The catalogue's reset to the smart mode after its registration comes before anything here.
    timings().nodeModeResetDelay = std::chrono::milliseconds(0);
    NodeController &nodes = ControllerRegistry::instance().put<NodeController>(
        [&] { return std::make_unique<NodeController>(stack.controller.get()); });
    // No node selected: the mode stays, and the next menu still marks the smart mode.
    EXPECT_TRUE(handler.choose(idOf(TrayAction::globalMode)));
    EXPECT_EQ(nodes.modeIndex(), 0);
    EXPECT_EQ(stack.clash.mode(), Mode::rule);
    handler.updateMenu(live, appState, false);
    EXPECT_EQ(tray.handed.mid(5, 2), (QStringList{"  [x] 智能模式", "  全局模式"}));

    // With a node selected the mode switches and the next menu marks it.
    Group group;
    group.name = NodeController::mainGroupName();
    Proxy node;
    node.name = QStringLiteral("香港 01");
    node.type = QStringLiteral("Shadowsocks");
    group.all.append(node);
    stack.appState.setGroups({group});
    bool reloaded = false;
    nodes.reloadNodes([&](const Result<> &) { reloaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded; }, 10000));
    ASSERT_EQ(nodes.selectedName(), QStringLiteral("香港 01"));
    EXPECT_TRUE(handler.choose(idOf(TrayAction::globalMode)));
    EXPECT_EQ(nodes.modeIndex(), 1);
    EXPECT_EQ(stack.clash.mode(), Mode::global);
    handler.updateMenu(live, appState, false);
    EXPECT_EQ(tray.handed.mid(5, 2), (QStringList{"  智能模式", "  [x] 全局模式"}));
    EXPECT_TRUE(handler.choose(idOf(TrayAction::smartMode)));
    EXPECT_EQ(nodes.modeIndex(), 0);

    // The connect item presses the connection: on, then off.
    VpnPackageInfo plan;
    plan.planClass = 1;
    AccountState::instance().setVpnPackageInfo(plan);
    ConnectionSession &session = stack.state->session();
    EXPECT_TRUE(handler.choose(idOf(TrayAction::toggleConnect)));
    EXPECT_EQ(session.status(), SDConnectStatus::connecting);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.status() == SDConnectStatus::connected; }, 10000));
    EXPECT_TRUE(handler.choose(idOf(TrayAction::toggleConnect)));
    EXPECT_EQ(session.status(), SDConnectStatus::wait);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stack.state->startTime().has_value(); }, 10000));

    EXPECT_TRUE(handler.choose(idOf(TrayAction::openPanel)));
    EXPECT_EQ(shell->shows, 1);
    // Separators and unknown ids run nothing.
    EXPECT_TRUE(handler.choose(handler.menu().items().at(1).id));
    EXPECT_FALSE(handler.choose(9999));
    EXPECT_EQ(shell->shows, 1);

    ControllerRegistry::instance().remove<NodeController>();
    GlobalState::instance().setAppController(nullptr);
    AccountState::instance().reset();
    stack.dropController();
    PreferencesStore::resetForTesting();
    AppPath::resetForTesting();
    timings() = saved;
}

} // namespace
