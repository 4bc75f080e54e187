#include "records/live_state.h"
#include "records/proxy_state.h"
#include "records/tray_state.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

Group group(const char *name, std::initializer_list<const char *> members)
{
    Group g;
    g.name = QLatin1String(name);
    for (const char *member : members)
        g.all.append(
            Proxy{QLatin1String(member), QStringLiteral("Shadowsocks"), std::nullopt, false});
    return g;
}

Traffic sample(qint64 id, qint64 up)
{
    return Traffic{id, TrafficValue{up}, TrafficValue{0}};
}

} // namespace

TEST(BoundedList, DropsTheOldestWhenFull)
{
    BoundedList<int> list(3);
    for (int i = 1; i <= 5; ++i)
        list.add(i);
    EXPECT_EQ(list.items(), (QList<int>{3, 4, 5}));
    const QList<int> snapshot = list.items();
    list.add(6);
    EXPECT_EQ(snapshot, (QList<int>{3, 4, 5}));
    EXPECT_EQ(list.items(), (QList<int>{4, 5, 6}));
}

TEST(LiveStateHolder, KeepsTheNewestLogLines)
{
    LiveState state;
    QSignalSpy spy(&state, &LiveState::changed);
    QList<Log> added;
    for (int i = 0; i < 1001; ++i) {
        added.append(Log::make(LogLevel::info, QString::number(i)));
        state.addLog(added.last());
    }
    EXPECT_EQ(spy.count(), 1001);
    ASSERT_EQ(state.logs().size(), 1000);
    EXPECT_EQ(state.logs().items().first(), added.at(1));
    EXPECT_EQ(state.logs().items().last(), added.at(1000));
}

TEST(LiveStateHolder, KeepsTheNewestThirtyTrafficSamples)
{
    LiveState state;
    QSignalSpy spy(&state, &LiveState::changed);
    const TrafficList before = state.trafficList();
    for (int i = 1; i <= 31; ++i)
        state.addTraffic(sample(i, i));
    EXPECT_EQ(spy.count(), 31);
    ASSERT_EQ(state.traffics().size(), 30);
    EXPECT_EQ(state.traffics().first().id, 2);
    EXPECT_EQ(state.traffics().last().id, 31);
    for (qsizetype i = 1; i < state.traffics().size(); ++i)
        EXPECT_EQ(state.traffics().at(i).id, state.traffics().at(i - 1).id + 1);
    EXPECT_TRUE(before->isEmpty()); // each sample makes a new list
}

TEST(LiveStateHolder, NotifiesOnRealChangesOnly)
{
    LiveState state;
    QSignalSpy spy(&state, &LiveState::changed);
    const Traffic total = sample(100, 5);
    struct Step
    {
        const char *what;
        std::function<void()> run;
        int notifications;
    };
    const Step steps[] = {
        {"absent run time again", [&] { state.setRunTime(std::nullopt); }, 0},
        {"a run time", [&] { state.setRunTime(1000); }, 1},
        {"the same run time", [&] { state.setRunTime(1000); }, 0},
        {"absent after a value", [&] { state.setRunTime(std::nullopt); }, 1},
        {"a total", [&] { state.setTotalTraffic(total); }, 1},
        {"an equal total", [&] { state.setTotalTraffic(sample(100, 5)); }, 0},
        {"the same counts a millisecond later", [&] { state.setTotalTraffic(sample(101, 5)); }, 1},
        {"the held samples", [&] { state.setTraffics(state.trafficList()); }, 0},
        {"a new empty list", [&] { state.setTraffics(QList<Traffic>()); }, 1},
    };
    for (const Step &step : steps) {
        spy.clear();
        step.run();
        EXPECT_EQ(spy.count(), step.notifications) << step.what;
    }
    EXPECT_FALSE(state.runTime().has_value());
    EXPECT_EQ(state.totalTraffic().id, 101);
}

TEST(LiveStateHolder, StartsWithAZeroTotalMadeNow)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const LiveState state;
    EXPECT_EQ(state.totalTraffic().up.value, 0);
    EXPECT_EQ(state.totalTraffic().down.value, 0);
    EXPECT_GE(state.totalTraffic().id, before);
    EXPECT_TRUE(state.traffics().isEmpty());
    EXPECT_TRUE(state.logs().isEmpty());
    EXPECT_EQ(state.logs().maxLength(), 1000);
}

TEST(TrayAndProxyState, EqualityAndText)
{
    TrayState a;
    a.mode = Mode::global;
    a.port = 7890;
    a.isStart = true;
    a.groups = {group("Proxy", {"HK 1", "JP 1"}), group("GLOBAL", {"DIRECT"})};
    a.map = {{QStringLiteral("Proxy"), QStringLiteral("HK 1")},
             {QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")}};

    TrayState sameInOtherContainers = a;
    sameInOtherContainers.groups =
        QList<Group>{group("Proxy", {"HK 1", "JP 1"}), group("GLOBAL", {"DIRECT"})};
    sameInOtherContainers.map = {{QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")},
                                 {QStringLiteral("Proxy"), QStringLiteral("HK 1")}};
    EXPECT_EQ(a, sameInOtherContainers);
    EXPECT_EQ(qHash(a), qHash(sameInOtherContainers));

    TrayState reordered = a;
    reordered.groups = {group("GLOBAL", {"DIRECT"}), group("Proxy", {"HK 1", "JP 1"})};
    EXPECT_NE(a, reordered); // the menu is rebuilt for another group order
    TrayState otherMembers = a;
    otherMembers.groups[0] = group("Proxy", {"JP 1", "HK 1"});
    EXPECT_NE(a, otherMembers);

    EXPECT_EQ(TrayState().toText(),
              QStringLiteral(
                  "TrayState(mode: Mode.rule, port: 0, autoLaunch: false, systemProxy: false, "
                  "tunEnable: false, isStart: false, locale: null, brightness: null, groups: [], "
                  "map: {})"));

    const ProxyState p{true, true, {QStringLiteral("localhost"), QStringLiteral("127.*")}, 7890};
    EXPECT_EQ(p.toText(), QStringLiteral("ProxyState(isStart: true, systemProxy: true, "
                                         "bassDomain: [localhost, 127.*], port: 7890)"));
    EXPECT_EQ(
        p, (ProxyState{true, true, {QStringLiteral("localhost"), QStringLiteral("127.*")}, 7890}));
    EXPECT_NE(
        p, (ProxyState{true, true, {QStringLiteral("127.*"), QStringLiteral("localhost")}, 7890}));
    EXPECT_NE(
        p, (ProxyState{false, true, {QStringLiteral("localhost"), QStringLiteral("127.*")}, 7890}));
}
