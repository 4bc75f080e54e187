#include "records/app_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace talv;

namespace {

ExternalProvider provider(const char *name, int count)
{
    const QByteArray json = QByteArray(R"({"name":")") + name + R"(","type":"Proxy","count":)" +
                            QByteArray::number(count) +
                            R"(,"vehicle-type":"HTTP","update-at":"2024-05-01T08:30:00Z"})";
    return ExternalProvider::fromJson(QJsonDocument::fromJson(json).object());
}

Group group(const char *name)
{
    Group g;
    g.name = QLatin1String(name);
    return g;
}

Delay delay(const char *url, const char *name, std::optional<qint64> value)
{
    return Delay{QLatin1String(name), QLatin1String(url), value};
}

} // namespace

TEST(AppStateHolder, StartsFromWhatItIsGiven)
{
    const AppState state(Mode::global, {{QStringLiteral("Proxy"), QStringLiteral("HK 1")}}, 1280);
    EXPECT_EQ(state.mode(), Mode::global);
    EXPECT_EQ(state.selectedMap().value(QStringLiteral("Proxy")), QStringLiteral("HK 1"));
    EXPECT_EQ(state.viewWidth(), 1280.0);
    EXPECT_FALSE(state.isInit());
    EXPECT_EQ(state.delayTestRound(), 0);
    EXPECT_EQ(state.checkIpNum(), 0);
    EXPECT_TRUE(state.delayMap().isEmpty() && state.groups().isEmpty() &&
                state.providers().isEmpty());
}

TEST(AppStateHolder, NotifiesOnRealChangesOnly)
{
    AppState state(
        Mode::rule,
        {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}},
        1000);
    QSignalSpy spy(&state, &AppState::changed);
    struct Step
    {
        const char *what;
        std::function<void()> run;
        int notifications;
    };
    const Step steps[] = {
        {"same init flag", [&] { state.setIsInit(false); }, 0},
        {"init", [&] { state.setIsInit(true); }, 1},
        {"same round", [&] { state.setDelayTestRound(0); }, 0},
        {"next round", [&] { state.setDelayTestRound(1); }, 1},
        {"same mode", [&] { state.setMode(Mode::rule); }, 0},
        {"global", [&] { state.setMode(Mode::global); }, 1},
        {"same pairs in another order",
         [&] {
             state.setSelectedMap({{QStringLiteral("b"), QStringLiteral("2")},
                                   {QStringLiteral("a"), QStringLiteral("1")}});
         },
         0},
        {"another choice",
         [&] {
             state.setSelectedMap({{QStringLiteral("a"), QStringLiteral("3")},
                                   {QStringLiteral("b"), QStringLiteral("2")}});
         },
         1},
        {"same counter", [&] { state.setCheckIpNum(0); }, 0},
        {"counter", [&] { state.setCheckIpNum(1); }, 1},
        {"providers", [&] { state.setProviders({provider("p", 3)}); }, 1},
        {"an equal list of providers", [&] { state.setProviders({provider("p", 3)}); }, 0},
        {"another count", [&] { state.setProviders({provider("p", 4)}); }, 1},
    };
    for (const Step &step : steps) {
        spy.clear();
        step.run();
        EXPECT_EQ(spy.count(), step.notifications) << step.what;
    }
}

TEST(AppStateHolder, NewGroupsShowAtTheNextNotification)
{
    AppState state(Mode::rule, {}, 1000);
    QSignalSpy spy(&state, &AppState::changed);
    QList<Group> seen;
    QObject::connect(&state, &AppState::changed, &state, [&] { seen = state.groups(); });

    state.setGroups({group("Proxy"), group("GLOBAL")});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(state.groups().size(), 2);
    state.setCheckIpNum(1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(seen, (QList<Group>{group("Proxy"), group("GLOBAL")}));
}

TEST(AppStateHolder, SetDelay)
{
    AppState state(Mode::rule, {}, 1000);
    QSignalSpy spy(&state, &AppState::changed);
    state.setDelay(delay("http://t/1", "HK 1", 120));
    EXPECT_EQ(spy.count(), 1);
    state.setDelay(delay("http://t/1", "HK 1", 120));
    EXPECT_EQ(spy.count(), 1);
    // No entry and no value: nothing to record.
    state.setDelay(delay("http://t/1", "JP 1", std::nullopt));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(
        (*state.delayMap().find(QStringLiteral("http://t/1")))->contains(QStringLiteral("JP 1")));

    // A copy taken earlier keeps its entries when a name is added under a known URL.
    const DelayMap before = state.delayMap();
    state.setDelay(delay("http://t/1", "JP 1", -1));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE((*before.find(QStringLiteral("http://t/1")))->contains(QStringLiteral("JP 1")));
    EXPECT_EQ((*state.delayMap().find(QStringLiteral("http://t/1")))->value(QStringLiteral("JP 1")),
              -1);

    state.setDelay(delay("", "US 1", 0));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(state.delayMap().size(), 2);
    EXPECT_EQ((*state.delayMap().find(QString()))->value(QStringLiteral("US 1")), 0);

    // A value cleared while a new test runs stays as an entry without latency.
    state.setDelay(delay("http://t/1", "HK 1", std::nullopt));
    EXPECT_EQ(spy.count(), 4);
    const LatencyMap *inner = state.delayMap().find(QStringLiteral("http://t/1"))->get();
    ASSERT_TRUE(inner->contains(QStringLiteral("HK 1")));
    EXPECT_FALSE(inner->find(QStringLiteral("HK 1"))->has_value());
    EXPECT_EQ((*before.find(QStringLiteral("http://t/1")))->value(QStringLiteral("HK 1")), 120);
}
