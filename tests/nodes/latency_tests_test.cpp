// Latency tests through the stand-in core: the real node behind a group is tested once against
// the group's effective test URL, results are stored under that URL and node, the waits go batch by
// batch, and the round counter rises once per run.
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
    Result<> run(const QList<Proxy> &nodes, const QString &groupTestUrl = QString())
    {
        std::optional<Result<>> result;
        testNodeLatencies(*controller, nodes, groupTestUrl,
                          [&](const Result<> &status) { result = status; });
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
    // The "test-url" of every asyncTestDelay request, in order.
    QStringList askedUrls() const
    {
        QStringList urls;
        for (const QJsonObject &data : requests(QStringLiteral("asyncTestDelay")))
            urls << data.value(QStringLiteral("test-url")).toString();
        return urls;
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

TEST_F(LatencyTest, TestsEachRealNodeOnceAndStoresItsResultUnderTheUrlAsked)
{
    // 日本 01's answer names another URL than the one asked: it still counts for the one asked.
    QJsonObject byProxy{{"香港 01", QJsonObject{{"delay_value", 120}}},
                        {"日本 01", QJsonObject{{"delay_value", 80}, {"delay_url", "https://t/a"}}},
                        {"美国 01", QJsonObject{{"no_answer", true}}},
                        {"德国 01", QJsonObject{{"delay_value", -1}}}};
    ASSERT_TRUE(startCore(
        {{"methods", QJsonObject{{"asyncTestDelay", QJsonObject{{"by_proxy", byProxy}}}}}}));
    appState.setGroups({group("自动", GroupType::URLTest, {"香港 01", "日本 01"}, "香港 01")});
    const QString url = config.appSetting().testUrl;
    ASSERT_FALSE(url.isEmpty());

    // Watch the first write of each node: the running test's 0 under the URL tested.
    QStringList startedAtZero;
    QObject::connect(&appState, &AppState::changed, [&] {
        for (const QString &name : {QStringLiteral("香港 01"), QStringLiteral("日本 01")}) {
            if (!startedAtZero.contains(name) && stored(url, name) == std::optional<qint64>(0))
                startedAtZero << name;
        }
    });

    const qint64 round = appState.delayTestRound();
    ASSERT_TRUE(run(proxies({"自动", "香港 01", "日本 01", "美国 01", "德国 01"})).ok());
    EXPECT_EQ(testedNames(), (QStringList{"香港 01", "日本 01", "美国 01", "德国 01"}));
    EXPECT_EQ(askedUrls(), QStringList(4, url)); // a group without its own URL: the settings' one
    EXPECT_EQ(startedAtZero, (QStringList{"香港 01", "日本 01"}));
    EXPECT_EQ(stored(url, "香港 01"), std::optional<qint64>(120));
    EXPECT_EQ(stored(url, "日本 01"), std::optional<qint64>(80));
    EXPECT_EQ(stored(url, "美国 01"), std::optional<qint64>(-1)); // no answer in time
    EXPECT_EQ(stored(url, "德国 01"), std::optional<qint64>(-1)); // target not reached
    EXPECT_EQ(appState.delayTestRound(), round + 1);
    EXPECT_FALSE(appState.delayMap().find(QString()));
    EXPECT_FALSE(appState.delayMap().find(QStringLiteral("https://t/a")));

    // The lookup goes through the group to its node, under the asked URL only.
    EXPECT_EQ(controller->latencyFor("自动", url), 120);
    EXPECT_EQ(controller->latencyFor("香港 01", std::nullopt), std::nullopt);
    EXPECT_EQ(controller->latencyFor("香港 01", QStringLiteral("https://other")), std::nullopt);
    EXPECT_EQ(controller->latencyFor("法国 01", url), std::nullopt);

    // A group with its own test URL is tested and kept under that one.
    ASSERT_TRUE(run(proxies({"香港 01"}), QStringLiteral("https://t/g")).ok());
    EXPECT_EQ(askedUrls().last(), QStringLiteral("https://t/g"));
    EXPECT_EQ(controller->latencyFor("香港 01", QStringLiteral("https://t/g")), 120);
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
    const QString url = config.appSetting().testUrl;
    // Answered with an error: failed, as a time-out shows, never the 0 stored at its start.
    EXPECT_EQ(stored(url, "节点 100"), std::optional<qint64>(-1));
    EXPECT_EQ(controller->latencyFor("节点 100", url), -1);
    EXPECT_EQ(stored(url, "节点 99"), std::optional<qint64>(42));
}

TEST_F(LatencyTest, TheMainGroupsMembersAreTested)
{
    ASSERT_TRUE(startCore());
    appState.setGroups({group("GLOBAL", GroupType::Selector, {"节点选择", "DIRECT"}),
                        group("节点选择", GroupType::Selector, {"香港 01", "香港 01 自动选择"},
                              std::nullopt, QStringLiteral("https://t/main"))});
    std::optional<Result<>> result;
    testMainGroupLatency(*controller, [&](const Result<> &status) { result = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->ok());
    EXPECT_EQ(testedNames(), (QStringList{"香港 01", "香港 01 自动选择"}));
    EXPECT_EQ(askedUrls(), QStringList(2, QStringLiteral("https://t/main")));
    EXPECT_EQ(controller->latencyFor("香港 01", QStringLiteral("https://t/main")), 42);
}
