// The tray's inputs: the tray is told when one of them changes, and only then.

#include "control/tray_state_watcher.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"

#include <gtest/gtest.h>

using namespace talv;

namespace {

class TrayStateWatcherTest : public testing::Test
{
protected:
    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    QList<TrayState> told;
    TrayStateWatcher watcher{AppHolders{&clash, &config, &appState, &live},
                             [this](const TrayState &state) { told.append(state); }};
};

TEST_F(TrayStateWatcherTest, TellsEachRealChangeOfItsInputsOnce)
{
    watcher.refresh();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.last().port, 7790);
    EXPECT_TRUE(told.last().systemProxy);
    EXPECT_FALSE(told.last().isStart);

    AppSetting setting = config.appSetting();
    setting.locale = QStringLiteral("zh_CN");
    config.setAppSetting(setting);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.last().locale, QStringLiteral("zh_CN"));

    OrderedMap<QString, QString> selected;
    selected.insert(QStringLiteral("节点选择"), QStringLiteral("香港 01"));
    appState.setSelectedMap(selected);
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(told.last().map, selected);

    live.setRunTime(1000);
    ASSERT_EQ(told.size(), 4);
    EXPECT_TRUE(told.last().isStart);
    live.setRunTime(2000); // still running: the tray's inputs are the same
    EXPECT_EQ(told.size(), 4);

    clash.setMode(Mode::global);
    ASSERT_EQ(told.size(), 5);
    EXPECT_EQ(told.last().mode, Mode::global);
}

TEST_F(TrayStateWatcherTest, NotificationsThatChangeNoInputTellNothing)
{
    watcher.refresh();
    told.clear();
    appState.setCheckIpNum(3);          // AppState notifies, the tray's inputs stay
    live.addTraffic(Traffic::create()); // LiveState notifies, likewise
    clash.setAllowLan(true);            // ClashConfig notifies, likewise
    EXPECT_TRUE(told.isEmpty());
}

} // namespace
