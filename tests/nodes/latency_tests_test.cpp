// Latency tests through the stand-in core: the real node behind a group is tested once, results
// are stored per test URL and node, the waits go batch by batch, and the round counter rises once
// per run.
#include "nodes/latency_tests.h"
#include "nodes/support/node_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace talv;
using namespace talv::test;

namespace {

class LatencyTest : public NodeFixture
{
protected:
    Result<> run(const QList<Proxy> &nodes)
    {
        std::optional<Result<>> result;
        testNodeLatencies(*controller, nodes, [&](const Result<> &status) { result = status; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result.value_or(failed(QStringLiteral("no end")));
    }
    std::optional<std::optional<qint64>> stored(const QString &url, const QString &name) const
    {
        const auto *inner = appState.delayMap().find(url);
        if (!inner)
            return std::nullopt;
        const std::optional<qint64> *entry = (*inner)->find(name);
        return entry ? std::optional<std::optional<qint64>>(*entry) : std::nullopt;
    }
    static QList<Proxy> proxies(const QStringList &names)
    {
        return group(QStringLiteral("x"), GroupType::Selector, names).all;
    }
};

} // namespace

TEST(ResolveProxyName, FollowsTheChoicesOfNestedGroups)
{
    AppState appState(Mode::rule,
                      OrderedMap<QString, QString>{{"选择", "日本 01"}, {"手动", "自动"}}, 1000);
    auto make = [](const char *name, GroupType type, std::optional<QString> now) {
        Group g;
        g.name = QString::fromUtf8(name);
        g.type = type;
        g.now = std::move(now);
        return g;
    };
    appState.setGroups({
        make("自动", GroupType::URLTest, QStringLiteral("香港 01")),  // now wins
        make("选择", GroupType::Selector, QStringLiteral("美国 01")), // the selection wins
        make("备用", GroupType::Fallback, std::nullopt),              // no now: the selection
        make("空", GroupType::Selector, std::nullopt),                // nothing chosen
        make("手动", GroupType::Selector, std::nullopt),              // a group of a group
        make("甲", GroupType::Selector, QStringLiteral("乙")),        // a circle
        make("乙", GroupType::Selector, QStringLiteral("甲")),
    });
    const QList<std::pair<QString, QString>> cases{
        {"自动", "香港 01"}, {"选择", "日本 01"},    {"备用", "备用"}, {"空", "空"},
        {"手动", "香港 01"}, {"香港 02", "香港 02"}, {"", ""},         {"甲", "乙"},
    };
    for (const auto &[name, real] : cases)
        EXPECT_EQ(appState.resolveProxyName(name), real) << name.toStdString();
}

TEST_F(LatencyTest, TestsEachRealNodeOnceAndStoresItsResult)
{
    QJsonObject byProxy{
        {"香港 01", QJsonObject{{"delay_value", 120}, {"delay_url", "https://t/a"}}},
        {"美国 01", QJsonObject{{"no_answer", true}}}};
    ASSERT_TRUE(startCore(
        {{"methods", QJsonObject{{"asyncTestDelay", QJsonObject{{"by_proxy", byProxy},
                                                                {"delay_url", "https://t/a"},
                                                                {"delay_value", 80}}}}}}));
    appState.setGroups({group("自动", GroupType::URLTest, {"香港 01", "日本 01"}, "香港 01")});

    // Watch the first write of each node: the running test's 0 under "".
    QStringList startedAtZero;
    QObject::connect(&appState, &AppState::changed, [&] {
        for (const QString &name : {QStringLiteral("香港 01"), QStringLiteral("日本 01")}) {
            if (!startedAtZero.contains(name) &&
                stored(QString(), name) == std::optional<qint64>(0))
                startedAtZero << name;
        }
    });

    const qint64 round = appState.delayTestRound();
    ASSERT_TRUE(run(proxies({"自动", "香港 01", "日本 01", "美国 01"})).ok());
    EXPECT_EQ(testedNames(), (QStringList{"香港 01", "日本 01", "美国 01"}));
    EXPECT_EQ(startedAtZero, (QStringList{"香港 01", "日本 01"}));
    EXPECT_EQ(stored("https://t/a", "香港 01"), std::optional<qint64>(120));
    EXPECT_EQ(stored("https://t/a", "日本 01"), std::optional<qint64>(80));
    EXPECT_EQ(stored("", "美国 01"), std::optional<qint64>(-1)); // no answer in time
    EXPECT_EQ(appState.delayTestRound(), round + 1);

    // The lookup goes through the group to its node, under the asked URL only.
    EXPECT_EQ(controller->latencyFor("自动", QStringLiteral("https://t/a")), 120);
    EXPECT_EQ(controller->latencyFor("香港 01", std::nullopt), 0); // the start's 0 under ""
    EXPECT_EQ(controller->latencyFor("香港 01", QStringLiteral("https://other")), std::nullopt);
    EXPECT_EQ(controller->latencyFor("德国 01", QStringLiteral("https://t/a")), std::nullopt);
    EXPECT_EQ(controller->effectiveTestUrl(QString()), config.appSetting().testUrl);
    EXPECT_EQ(controller->effectiveTestUrl("https://t/b"), QStringLiteral("https://t/b"));
}

TEST_F(LatencyTest, ManyNodesEndInOneRoundAndAFailedBatchEndsTheRunWithItsError)
{
    QStringList names;
    for (int i = 0; i < 101; ++i)
        names << QStringLiteral("节点 %1").arg(i);
    // The last node's answer is no latency record: the second batch fails, the first one counts.
    ASSERT_TRUE(startCore(
        {{"methods",
          QJsonObject{
              {"asyncTestDelay",
               QJsonObject{{"by_proxy",
                            QJsonObject{{"节点 100", QJsonObject{{"data", "no record"}}}}}}}}}}));
    const qint64 round = appState.delayTestRound();
    ASSERT_TRUE(run(proxies(names.mid(0, 100))).ok());
    EXPECT_EQ(appState.delayTestRound(), round + 1);
    EXPECT_EQ(testedNames().size(), 100);

    const Result<> failedRun = run(proxies(names));
    EXPECT_FALSE(failedRun.ok());
    EXPECT_EQ(appState.delayTestRound(), round + 1); // a failed run does not count
    EXPECT_EQ(testedNames().size(), 201);
    EXPECT_EQ(stored("", "节点 100"),
              std::optional<qint64>(0)); // started, never answered with a record
    EXPECT_EQ(stored("", "节点 99"), std::optional<qint64>(42)); // the default answer's url is ""
}

TEST_F(LatencyTest, TheMainGroupsMembersAreTested)
{
    ASSERT_TRUE(startCore());
    appState.setGroups({group("GLOBAL", GroupType::Selector, {"节点选择", "DIRECT"}),
                        group("节点选择", GroupType::Selector, {"香港 01", "香港 01 自动选择"})});
    std::optional<Result<>> result;
    testMainGroupLatency(*controller, [&](const Result<> &status) { result = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->ok());
    EXPECT_EQ(testedNames(), (QStringList{"香港 01", "香港 01 自动选择"}));
}
