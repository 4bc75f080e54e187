// The application controller's operations on the holders.

#include "base/timings.h"
#include "control/app_controller.h"
#include "control/global_state.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

class AppControllerTest : public testing::Test
{
protected:
    void SetUp() override { timings() = Timings::scaled(0.05); }
    void TearDown() override { timings() = Timings(); }

    ClashConfig clash;
    Config config;
    AppState appState{Mode::rule, {}, 1000};
    LiveState live;
    AppController controller{AppHolders{&clash, &config, &appState, &live},
                             GlobalState::instance()};
};

TEST_F(AppControllerTest, CycleModeGoesRuleGlobalDirectAndRoundAgain)
{
    const Mode expected[] = {Mode::global, Mode::direct, Mode::rule, Mode::global};
    for (Mode mode : expected) {
        controller.cycleMode();
        EXPECT_EQ(clash.mode(), mode);
    }
}

TEST_F(AppControllerTest, TogglesNegateTheirSwitchAndNotify)
{
    QSignalSpy clashChanged(&clash, &ClashConfig::changed);
    QSignalSpy configChanged(&config, &Config::changed);
    EXPECT_FALSE(clash.tun().enable);
    controller.toggleTun();
    EXPECT_TRUE(clash.tun().enable);
    controller.toggleTun();
    EXPECT_FALSE(clash.tun().enable);
    EXPECT_EQ(clashChanged.count(), 2);

    EXPECT_TRUE(config.networkProps().systemProxy);
    controller.toggleSystemProxy();
    EXPECT_FALSE(config.networkProps().systemProxy);
    EXPECT_EQ(configChanged.count(), 1);
}

TEST_F(AppControllerTest, CheckCounterBumpsFoldIntoOne)
{
    controller.addCheckIpNum();
    controller.addCheckIpNum();
    controller.addCheckIpNum();
    EXPECT_EQ(appState.checkIpNum(), 0); // nothing before the delay
    EXPECT_TRUE(QTest::qWaitFor([&] { return appState.checkIpNum() == 1; }, 2000));
    // Well past the delay: no second bump (a check that nothing happens).
    QTest::qWait(int(timings().debounceDefault.count()) * 3);
    EXPECT_EQ(appState.checkIpNum(), 1);
}

} // namespace
