// The core operations as the rest of the client sees them: request data, decoding of the replies,
// the readings of the large replies on a worker, and callbacks that die with their receiver.
#include "core_bridge/core_interface.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "support/core_fixture.h"

#include <QJsonDocument>
#include <QThread>

using namespace talv;
using namespace talv::test;
using namespace std::chrono_literals;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The value a completion carries; a result that is itself awaited is kept whole.
template <class T> T valueOf(T value)
{
    return value;
}
template <class T> T valueOf(Result<T> result)
{
    return std::move(result).value();
}

template <class T, class Start> std::optional<T> await(Start start, int ms = 15000)
{
    std::optional<T> result;
    QEventLoop loop;
    start(&loop, [&](auto value) {
        result = valueOf<T>(std::move(value));
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

class CoreInterfaceTest : public CoreChannelTest
{
protected:
    std::unique_ptr<CoreInterface> startCore()
    {
        return std::make_unique<CoreInterface>(startService());
    }
};

} // namespace

TEST(CoreInterfaceReading, ProxiesTable)
{
    const QString answer = QStringLiteral(R"({
        "GLOBAL": {"name": "GLOBAL", "type": "Selector", "now": "g1", "all": ["n1", "g1", "ghost"]},
        "g1": {"name": "g1", "type": "Selector", "all": ["n1", "ghost", "n2"]},
        "n1": {"name": "n1", "type": "Shadowsocks"},
        "n2": {"name": "n2", "type": "Vmess"}
    })");
    const QList<Group> groups = CoreInterface::readProxies(answer);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, "GLOBAL");
    ASSERT_EQ(groups[0].all.size(), 2);
    EXPECT_EQ(groups[0].all[0].name, "n1");
    EXPECT_EQ(groups[0].all[1].name, "g1");
    EXPECT_EQ(groups[1].name, "g1");
    ASSERT_EQ(groups[1].all.size(), 2);
    EXPECT_EQ(groups[1].all[1].type, "Vmess");

    // Empty answers give no groups.
    for (const char *empty : {"", "null", "{}"})
        EXPECT_TRUE(CoreInterface::readProxies(QString::fromLatin1(empty)).isEmpty()) << empty;

    // A member of GLOBAL that is no group kind is left out; a group without "all" has none.
    const QList<Group> kinds = CoreInterface::readProxies(QStringLiteral(R"({
        "GLOBAL": {"name": "GLOBAL", "type": "Selector", "all": ["d", "u", "l"]},
        "d": {"name": "d", "type": "Direct"},
        "u": {"name": "u", "type": "URLTest"},
        "l": {"name": "l", "type": "LoadBalance", "all": null}
    })"));
    ASSERT_EQ(kinds.size(), 3);
    EXPECT_EQ(kinds[1].type, GroupType::URLTest);
    EXPECT_TRUE(kinds[2].all.isEmpty());

    // Failures: not JSON, no object, no GLOBAL, GLOBAL without its list, an unreadable group, a
    // member whose entry is no object or has no name.
    for (
        const char *bad :
        {"{", "[]", "42", R"({"x": {}})", R"({"GLOBAL": {"name": "GLOBAL", "type": "Selector"}})",
         R"({"GLOBAL": {"name": "GLOBAL", "type": "Nonsense", "all": []}})",
         R"({"GLOBAL": {"name": "GLOBAL", "type": "Selector", "all": ["x"]}, "x": 5})",
         R"({"GLOBAL": {"name": "GLOBAL", "type": "Selector", "all": ["x"]}, "x": {"type": "D"}})"})
        EXPECT_ANY_THROW(static_cast<void>(CoreInterface::readProxies(QString::fromLatin1(bad))))
            << bad;
}

TEST(CoreInterfaceReading, ProvidersTrafficAndDelay)
{
    const QList<ExternalProvider> providers = CoreInterface::readExternalProviders(QStringLiteral(
        R"([{"name": "p", "type": "Proxy", "count": 3, "vehicle-type": "HTTP",
             "update-at": "2024-05-01T10:00:00.000Z"}])"));
    ASSERT_EQ(providers.size(), 1);
    EXPECT_EQ(providers[0].count, 3);
    EXPECT_TRUE(CoreInterface::readExternalProviders(QStringLiteral("[]")).isEmpty());
    for (const char *bad : {"{}", "[1]", "nope", R"([{"name": "p"}])"})
        EXPECT_ANY_THROW(
            static_cast<void>(CoreInterface::readExternalProviders(QString::fromLatin1(bad))))
            << bad;

    const Traffic zero = CoreInterface::readTraffic(QString());
    EXPECT_EQ(zero.up.value, 0);
    EXPECT_EQ(zero.down.value, 0);
    EXPECT_EQ(CoreInterface::readTraffic(QStringLiteral(R"({"up":5,"down":7})")).down.value, 7);
    EXPECT_ANY_THROW(static_cast<void>(CoreInterface::readTraffic(QStringLiteral("[1]"))));

    EXPECT_EQ(CoreInterface::readDelay(QStringLiteral(R"({"name":"a","url":"","value":12})")).value,
              12);
    EXPECT_ANY_THROW(static_cast<void>(CoreInterface::readDelay(QString())));
}

TEST_F(CoreInterfaceTest, ListsAreReadOffTheUiThreadAndDeliveredOnIt)
{
    auto core = startCore();
    QThread *uiThread = QThread::currentThread();
    QThread *deliveredOn = nullptr;
    const auto groups = await<Result<QList<Group>>>([&](QObject *ctx, auto done) {
        core->getProxies(ctx, [&, done](const Result<QList<Group>> &r) {
            deliveredOn = QThread::currentThread();
            done(r);
        });
    });
    ASSERT_TRUE(groups && groups->ok());
    EXPECT_EQ(deliveredOn, uiThread);
    QStringList names;
    for (const Group &g : groups->value())
        names << g.name;
    EXPECT_EQ(names, QStringList({"GLOBAL", "节点选择", "自动选择"}));
    EXPECT_EQ(groups->value()[1].all.size(), 3);

    const auto providers = await<Result<QList<ExternalProvider>>>(
        [&](QObject *ctx, auto done) { core->getExternalProviders(ctx, done); });
    ASSERT_TRUE(providers && providers->ok());
    EXPECT_TRUE(providers->value().isEmpty());

    // A receiver that is gone before the reading ends gets nothing, and nothing breaks.
    bool called = false;
    {
        QObject receiver;
        core->getProxies(&receiver, [&](const Result<QList<Group>> &) { called = true; });
    }
    const auto after = awaitCall(core->service().getIsInit());
    ASSERT_TRUE(after);
    // Time for the reading to end: the callback does not run (a check that nothing happens).
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST_F(CoreInterfaceTest, RequestDataAndDecodedReplies)
{
    writeScript(object(R"({"methods": {
        "getProxies": {"data": "not json"},
        "getTraffic": {"data": ""},
        "asyncTestDelay": [{"echo": false}, {"no_answer": true}]
    }})"));
    timings().coreDelayTestTimeout = 300ms;
    auto core = startCore();
    core->setHomeFolderSource([] { return QStringLiteral("/home/user/.talvero"); });
    QStringList steps;
    core->setGeoFilesStep([&] { steps << "geo files"; });

    const auto init = await<bool>([&](QObject *ctx, auto done) {
        core->initCore(ctx, [&, done](const Result<bool> &ok) {
            steps << "initialised";
            done(ok);
        });
    });
    ASSERT_TRUE(init);
    EXPECT_TRUE(*init);
    EXPECT_EQ(steps, QStringList({"geo files", "initialised"}));

    const auto broken =
        await<Result<QList<Group>>>([&](QObject *ctx, auto done) { core->getProxies(ctx, done); });
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->ok());

    const auto traffic =
        await<Result<Traffic>>([&](QObject *ctx, auto done) { core->getTraffic(ctx, done); });
    ASSERT_TRUE(traffic && traffic->ok());
    EXPECT_EQ(traffic->value().up.value, 0);
    const auto total =
        await<Result<Traffic>>([&](QObject *ctx, auto done) { core->getTotalTraffic(ctx, done); });
    ASSERT_TRUE(total && total->ok());
    EXPECT_EQ(total->value().down.value, 8388608);

    const auto delay = await<Result<Delay>>(
        [&](QObject *ctx, auto done) { core->getDelay("香港 01", "https://t/a", ctx, done); });
    ASSERT_TRUE(delay && delay->ok());
    EXPECT_EQ(delay->value().value, 42);
    const auto lost = await<Result<Delay>>(
        [&](QObject *ctx, auto done) { core->getDelay("日本 01", "https://t/a", ctx, done); });
    ASSERT_TRUE(lost && lost->ok());
    EXPECT_EQ(lost->value(), (Delay{"日本 01", "https://t/a", -1}));

    // Bytes that are not UTF-8 never reach the core.
    const auto invalid = await<Result<QString>>(
        [&](QObject *ctx, auto done) { core->validateConfig(QByteArray("a\xff\xfe"), ctx, done); });
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(invalid->ok());
    const auto valid = await<Result<QString>>([&](QObject *ctx, auto done) {
        core->validateConfig(QByteArray("mixed-port: 7890"), ctx, done);
    });
    ASSERT_TRUE(valid && valid->ok());
    EXPECT_EQ(valid->value(), QString());

    Config config;
    ClashConfig clash;
    const auto update = await<QString>([&](QObject *ctx, auto done) {
        core->updateConfig(UpdateConfigParams::fromConfig(config, clash, true), ctx, done);
    });
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, QString());
    const auto change = await<QString>([&](QObject *ctx, auto done) {
        core->changeProxy(ChangeProxyParams{"节点选择", "日本 01"}, ctx, done);
    });
    ASSERT_TRUE(change);

    // The five that give nothing return at once; their requests still go out.
    core->forceGc();
    core->resetTraffic();
    core->closeConnections();
    core->startLog();
    core->stopLog();
    ASSERT_TRUE(awaitCall(core->service().getIsInit()));

    const QList<QJsonObject> requests = receivedRequests();
    QStringList methods;
    QHash<QString, QJsonValue> data;
    for (const QJsonObject &r : requests) {
        methods << r.value("method").toString();
        data.insert(r.value("method").toString() + QString::number(methods.count(methods.last())),
                    r.value("data"));
    }
    EXPECT_EQ(methods, QStringList({"initClash", "getProxies", "getTraffic", "getTotalTraffic",
                                    "asyncTestDelay", "asyncTestDelay", "validateConfig",
                                    "updateConfig", "changeProxy", "forceGc", "resetTraffic",
                                    "closeConnections", "startLog", "stopLog", "getIsInit"}));
    EXPECT_EQ(data.value("initClash1").toString(), "/home/user/.talvero");
    EXPECT_EQ(
        data.value("asyncTestDelay1").toString(),
        QStringLiteral(R"({"proxy-name":"香港 01","timeout":5000,"test-url":"https://t/a"})"));
    EXPECT_EQ(data.value("changeProxy1").toString(),
              QStringLiteral(R"({"group-name":"节点选择","proxy-name":"日本 01"})"));
    const QJsonObject params =
        QJsonDocument::fromJson(data.value("updateConfig1").toString().toUtf8()).object();
    EXPECT_EQ(params.value("config").toObject().value("mixed-port").toInt(), clash.mixedPort());
    EXPECT_EQ(params.value("params").toObject().value("is-patch").toBool(), true);
}
