// Requests and replies over a real connection to the stand-in core: pairing, time-outs and
// defaults, the drop of pending entries, replies of the wrong kind, pushed messages.
#include "support/core_fixture.h"

#include "records/delay.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace talv;
using namespace talv::test;
using namespace std::chrono_literals;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(CoreChannelTest, OperationsSendTheirDataAndReadTheDefaultAnswers)
{
    auto service = startService();
    const QString home = QDir::homePath();

    const auto init = awaitCall(service->initClash(home));
    const auto isInit = awaitCall(service->getIsInit());
    const auto gc = awaitCall(service->forceGc());
    const auto validate = awaitCall(service->validateConfig(utf8("proxies: []\n名字: 值")));
    const auto update = awaitCall(service->updateConfig(QStringLiteral(R"({"path":"p"})")));
    const auto proxies = awaitCall(service->getProxies());
    const auto change = awaitCall(service->changeProxy(QStringLiteral(R"({"group-name":"g"})")));
    const auto traffic = awaitCall(service->getTraffic());
    const auto total = awaitCall(service->getTotalTraffic());
    service->resetTraffic();
    const auto delay =
        awaitCall(service->asyncTestDelay(utf8("香港 01"), QStringLiteral("http://127.0.0.1:9/t")));
    const auto close = awaitCall(service->closeConnections());
    const auto providers = awaitCall(service->getExternalProviders());
    service->startLog();
    service->stopLog();
    const auto startListener = awaitCall(service->startListener());
    const auto stopListener = awaitCall(service->stopListener());
    const auto shutdown = awaitCall(service->shutdown());

    ASSERT_TRUE(init && isInit && gc && validate && update && proxies && change && traffic &&
                total && delay && close && providers && startListener && stopListener && shutdown);
    EXPECT_TRUE(init->answered && init->value);
    EXPECT_TRUE(isInit->answered && isInit->value);
    EXPECT_TRUE(gc->answered && gc->value);
    EXPECT_TRUE(validate->answered && validate->value.isEmpty());
    EXPECT_TRUE(update->answered);
    EXPECT_TRUE(proxies->answered);
    const QJsonObject groups = QJsonDocument::fromJson(proxies->value.toUtf8()).object();
    EXPECT_TRUE(groups.value(QStringLiteral("GLOBAL")).toObject().contains(QStringLiteral("all")));
    EXPECT_TRUE(groups.contains(utf8("香港 01")));
    EXPECT_TRUE(change->answered);
    EXPECT_EQ(traffic->value, QStringLiteral(R"({"up":1024,"down":4096})"));
    EXPECT_EQ(total->value, QStringLiteral(R"({"up":1048576,"down":8388608})"));
    const Delay measured = Delay::fromJson(QJsonDocument::fromJson(delay->value.toUtf8()).object());
    EXPECT_EQ(measured, (Delay{utf8("香港 01"), QStringLiteral("http://127.0.0.1:9/t"), 42}));
    EXPECT_TRUE(close->value && startListener->value && stopListener->value && shutdown->value);
    EXPECT_EQ(providers->value, QStringLiteral("[]"));

    // What went over the wire: method, data and the typed default value, in call order.
    const QList<QJsonObject> sent = receivedRequests();
    struct Expected
    {
        const char *method;
        QJsonValue data;
        QJsonValue defaultValue;
    };
    const QJsonValue none(QJsonValue::Null);
    const Expected expected[] = {
        {"initClash", home, false},
        {"getIsInit", none, false},
        {"forceGc", none, false},
        {"validateConfig", utf8("proxies: []\n名字: 值"), QString()},
        {"updateConfig", QStringLiteral(R"({"path":"p"})"), QString()},
        {"getProxies", none, QString()},
        {"changeProxy", QStringLiteral(R"({"group-name":"g"})"), QString()},
        {"getTraffic", none, QString()},
        {"getTotalTraffic", none, QString()},
        {"resetTraffic", none, none},
        {"asyncTestDelay",
         utf8(R"({"proxy-name":"香港 01","timeout":5000,"test-url":"http://127.0.0.1:9/t"})"),
         QString()},
        {"closeConnections", none, false},
        {"getExternalProviders", none, QString()},
        {"startLog", none, none},
        {"stopLog", none, false},
        {"startListener", none, false},
        {"stopListener", none, false},
        {"shutdown", none, false},
    };
    ASSERT_EQ(sent.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QJsonObject &line = sent[i];
        const Expected &e = expected[i];
        EXPECT_EQ(line.keys().size(), 4) << e.method;
        EXPECT_EQ(line.value(QStringLiteral("method")).toString(), QLatin1String(e.method));
        EXPECT_EQ(line.value(QStringLiteral("data")), e.data) << e.method;
        EXPECT_EQ(line.value(QStringLiteral("default-value")), e.defaultValue) << e.method;
        const QString id = line.value(QStringLiteral("id")).toString();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^%1#\\d{16}[a-z]{8}$").arg(QLatin1String(e.method)))
                .match(id)
                .hasMatch())
            << qPrintable(id);
    }
    // The keys go out in their fixed order.
    const QString firstLine = journal().at(1).value(QStringLiteral("line")).toString();
    EXPECT_TRUE(firstLine.startsWith(QStringLiteral(R"({"method":"initClash","data":")")))
        << qPrintable(firstLine);
    EXPECT_TRUE(firstLine.contains(QStringLiteral(R"(,"default-value":false,"id":"initClash#)")));
}

TEST_F(CoreChannelTest, ConcurrentRequestsAreAnsweredOutOfOrderAndPairedById)
{
    writeScript(object(R"({"methods": {"validateConfig": [
        {"echo": true, "delay_ms": 120},
        {"echo": true, "delay_ms": 60},
        {"echo": true}
    ]}})"));
    auto service = startService();
    InvokeOptions<QString> slow;
    slow.timeout = 5s;
    const auto a = service->invoke<QString>(ActionMethod::validateConfig, JsonValue("A"), slow);
    const auto b = service->invoke<QString>(ActionMethod::validateConfig, JsonValue("B"), slow);
    const auto c = service->invoke<QString>(ActionMethod::validateConfig, JsonValue("C"), slow);
    QStringList order;
    QObject context;
    for (const auto &call : {a, b, c})
        call.then(&context, [&](const QString &value) { order.append(value); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 10000));
    EXPECT_EQ(order, QStringList({"C", "B", "A"}));
}

TEST_F(CoreChannelTest, UnansweredRequestsEndWithTheDefaultOfTheirKind)
{
    writeScript(object(R"({"methods": {
        "getIsInit": {"no_answer": true},
        "getProxies": {"no_answer": true},
        "resetTraffic": {"no_answer": true},
        "asyncTestDelay": {"no_answer": true},
        "getTraffic": {"no_answer": true}
    }})"));
    auto service = startService();

    QElapsedTimer clock;
    clock.start();
    const auto flag = service->getIsInit();
    const auto text = service->getProxies();
    const auto any = service->invoke<JsonValue>(ActionMethod::resetTraffic);
    InvokeOptions<QString> own;
    own.timeout = 20ms;
    own.onTimeout = [] { return QStringLiteral("fallback"); };
    const auto custom = service->invoke<QString>(ActionMethod::getTraffic, {}, own);

    const auto customOutcome = awaitCall(custom);
    ASSERT_TRUE(customOutcome);
    EXPECT_EQ(customOutcome->value, QStringLiteral("fallback"));
    EXPECT_FALSE(customOutcome->answered);
    const auto flagOutcome = awaitCall(flag);
    EXPECT_GE(clock.elapsed(), timings().coreRequestTimeout.count() - 5);
    const auto textOutcome = awaitCall(text);
    const auto anyOutcome = awaitCall(any);
    ASSERT_TRUE(flagOutcome && textOutcome && anyOutcome);
    EXPECT_FALSE(flagOutcome->value);
    EXPECT_FALSE(flagOutcome->answered);
    EXPECT_EQ(textOutcome->value, QString());
    EXPECT_TRUE(textOutcome->value.isEmpty());
    EXPECT_TRUE(anyOutcome->value.isNull());

    // A latency test waits its own, longer time and then yields the node's Delay of -1.
    clock.restart();
    const auto delay =
        awaitCall(service->asyncTestDelay(utf8("日本 01"), QStringLiteral("https://t/a")));
    ASSERT_TRUE(delay);
    EXPECT_GE(clock.elapsed(), timings().coreDelayTestTimeout.count() - 5);
    EXPECT_FALSE(delay->answered);
    EXPECT_EQ(Delay::fromJson(QJsonDocument::fromJson(delay->value.toUtf8()).object()),
              (Delay{utf8("日本 01"), QStringLiteral("https://t/a"), -1}));
}

TEST_F(CoreChannelTest, PendingEntriesAreDroppedAfterTheTimeOutAndLateRepliesChangeNothing)
{
    const int late = int(timings().coreRequestTimeout.count() * 3 / 2);
    writeScript(QJsonObject{
        {"methods", QJsonObject{{"getIsInit", QJsonObject{{"delay_ms", late}, {"data", true}}},
                                {"getTraffic", QJsonObject{{"no_answer", true}}}}}});
    timings().pendingDropDelay = timings().coreRequestTimeout * 3 / 2;
    auto service = startService();
    const auto lateCall = service->getIsInit();
    const auto silent = service->getTraffic();
    EXPECT_EQ(service->pendingCount(), 2);

    const auto lateOutcome = awaitCall(lateCall);
    ASSERT_TRUE(lateOutcome);
    EXPECT_FALSE(lateOutcome->value);
    EXPECT_FALSE(lateOutcome->answered);
    // The entries stay until the drop delay has passed after the time-out, then go.
    EXPECT_EQ(service->pendingCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->pendingCount() == 0; }, 5000));
    // The late reply came and went without effect (time for it to come: a check that nothing
    // happens); the channel still pairs replies.
    QTest::qWait(late);
    const auto next = awaitCall(service->getTotalTraffic());
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->answered);
    EXPECT_FALSE(
        logContains(lateCall.request() ? lateCall.request()->id() : QStringLiteral("#none")));
}

TEST_F(CoreChannelTest, RepliesOfTheWrongKindOrRepeatedAreLoggedByIdAndIgnored)
{
    writeScript(object(R"({"methods": {
        "validateConfig": {"data": 42},
        "getIsInit": {"data": null},
        "forceGc": {"data": "yes"},
        "getTraffic": {"data": "{\"up\":1,\"down\":2}", "duplicate": true},
        "stopLog": {"data": {"a": 1}},
        "startLog": {"data": {"a": 1}}
    }})"));
    auto service = startService();
    const auto number = service->validateConfig(QStringLiteral("x"));
    const auto nullFlag = service->getIsInit();
    const auto textForFlagSlot = service->forceGc();
    const auto objectForFlagSlot = service->invoke<bool>(ActionMethod::stopLog);
    const auto objectForAnySlot = service->invoke<JsonValue>(ActionMethod::startLog);
    const auto twice = service->getTraffic();
    const QString ids[] = {number.request()->id(), nullFlag.request()->id(),
                           textForFlagSlot.request()->id(), objectForFlagSlot.request()->id(),
                           twice.request()->id()};

    const auto a = awaitCall(number);
    const auto b = awaitCall(nullFlag);
    const auto c = awaitCall(textForFlagSlot);
    const auto d = awaitCall(objectForFlagSlot);
    const auto e = awaitCall(objectForAnySlot);
    const auto f = awaitCall(twice);
    ASSERT_TRUE(a && b && c && d && e && f);
    EXPECT_EQ(a->value, QString());
    EXPECT_FALSE(a->answered);
    EXPECT_FALSE(b->value || b->answered);
    EXPECT_FALSE(c->value || c->answered);
    EXPECT_FALSE(d->value || d->answered);
    EXPECT_TRUE(e->answered); // passed on unchanged
    EXPECT_EQ(e->value, JsonValue::object({{QStringLiteral("a"), JsonValue(1)}}));
    EXPECT_TRUE(f->answered); // the first reply counts
    EXPECT_EQ(f->value, QStringLiteral(R"({"up":1,"down":2})"));
    for (const QString &id : ids)
        EXPECT_TRUE(logContains(id)) << qPrintable(id);
}

TEST_F(CoreChannelTest, PushedMessagesReachTheMessageManager)
{
    writeScript(object(R"({"methods": {"getIsInit": {
        "push": [
            {"type": "log", "data": {"LogLevel": "warning", "Payload": "日志"}},
            {"type": "delay", "data": {"name": "n", "url": "u", "value": 12}},
            {"type": "loaded", "data": "profile"},
            {"type": "request", "data": {"id": "c1", "start": "2024-05-01T08:30:00Z",
                "metadata": {"uid": 0, "network": "tcp", "sourceIP": "", "sourcePort": "",
                    "destinationIP": "", "destinationPort": "", "host": "h", "process": "",
                    "remoteDestination": ""}, "chains": ["DIRECT"]}},
            {"type": "request", "data": {"id": "c2"}},
            "",
            "not json",
            {"type": "nope", "data": 1},
            {"type": "delay", "data": "not an object"}
        ],
        "push_id": "getIsInit#1nobody",
        "raw": ["{\"method\":\"message\",\"data\":5}\n", "{\"method\":\"message\",\"data\":\"{\\\"type\\\":\\\"loaded\\\",\\\"data\\\":\\\"raw\\\"}\"}\n"]
    }}})"));
    auto service = startService();
    CoreMessageManager &messages = service->messageManager();
    QList<Log> logs;
    QList<Delay> delays;
    QStringList loaded;
    QList<Connection> connections;
    QObject context;
    QObject::connect(&messages, &CoreMessageManager::logReceived, &context,
                     [&](const Log &log) { logs.append(log); });
    QObject::connect(&messages, &CoreMessageManager::delayReceived, &context,
                     [&](const Delay &delay) { delays.append(delay); });
    QObject::connect(&messages, &CoreMessageManager::loadedReceived, &context,
                     [&](const QString &text) { loaded.append(text); });
    QObject::connect(&messages, &CoreMessageManager::requestReceived, &context,
                     [&](const Connection &c) { connections.append(c); });

    const auto reply = awaitCall(service->getIsInit());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->answered);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].logLevel, LogLevel::warning);
    EXPECT_EQ(logs[0].payload, utf8("日志"));
    EXPECT_EQ(delays, QList<Delay>({Delay{QStringLiteral("n"), QStringLiteral("u"), 12}}));
    EXPECT_EQ(loaded, QStringList({"profile", "raw"}));
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections[0].id, QStringLiteral("c1"));
    EXPECT_EQ(connections[0].chains, QList<QString>({"DIRECT"}));
    // Every text message was handed over (the number was not: it is no text); four of them
    // could not be read (among them the connection without its required keys), the empty one is
    // ignored.
    EXPECT_EQ(messages.received(), 10);
    EXPECT_EQ(messages.dropped(), 4);
}
