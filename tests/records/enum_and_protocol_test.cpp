#include "records/action.h"
#include "records/action_result.h"
#include "records/app_message.h"
#include "records/delay.h"
#include "records/enums.h"
#include "records/log.h"
#include "records/support/record_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace talv;

namespace {

using test::errorOf;
using test::object;

const char *kAllMethods =
    "message, initClash, getIsInit, forceGc, shutdown, validateConfig, updateConfig, getProxies, "
    "changeProxy, getTraffic, getTotalTraffic, resetTraffic, asyncTestDelay, getConnections, "
    "closeConnections, closeConnection, getExternalProviders, getExternalProvider, updateGeoData, "
    "updateExternalProvider, sideLoadExternalProvider, startLog, stopLog, startListener, "
    "stopListener, getCountryCode, getMemory, setFdMap, setProcessMap, setState, startTun, "
    "stopTun, "
    "getRunTime, updateDns, getAndroidVpnOptions, getCurrentProfileName";

} // namespace

TEST(EnumDecoding, ExactMessagesAndWireTexts)
{
    struct Case
    {
        const char *json;
        std::function<QString(const QJsonValue &)> decode;
        const char *expected;
    };
    const auto mode = [](const QJsonValue &v) { return enumText(decodeEnum<Mode>(v)); };
    const auto level = [](const QJsonValue &v) { return enumText(decodeEnum<LogLevel>(v)); };
    const auto dns = [](const QJsonValue &v) { return enumText(decodeEnum<DnsMode>(v)); };
    const Case cases[] = {
        {R"({"v":"rule"})", mode, "Mode.rule"},
        {R"({"v":"Rule"})", mode,
         "`Rule` is not one of the supported values: rule, global, direct"},
        {R"({})", level,
         "A value must be provided. Supported values: debug, info, warning, error, silent"},
        {R"({"v":null})", level,
         "A value must be provided. Supported values: debug, info, warning, error, silent"},
        {R"({"v":"fake-ip"})", dns, "DnsMode.fakeIp"},
        {R"({"v":"fakeIp"})", dns,
         "`fakeIp` is not one of the supported values: normal, fake-ip, redir-host, hosts"},
        {R"({"v":3})", mode, "`3` is not one of the supported values: rule, global, direct"},
        {R"({"v":1.5})", mode, "`1.5` is not one of the supported values: rule, global, direct"},
    };
    for (const Case &c : cases) {
        const QJsonValue v = object(c.json).value(QStringLiteral("v"));
        QString got;
        try {
            got = c.decode(v);
        } catch (const RecordError &error) {
            EXPECT_EQ(error.kind(), RecordError::Kind::InvalidArgument) << c.json;
            got = error.message();
        }
        EXPECT_EQ(got.toStdString(), c.expected) << c.json;
    }
    EXPECT_EQ(enumWire(DnsMode::redirHost), QStringLiteral("redir-host"));
    EXPECT_FALSE(decodeOptionalEnum<Mode>(QJsonValue(QJsonValue::Null)).has_value());
    EXPECT_EQ(enumPosition(ActionMethod::getCurrentProfileName), 35);
    EXPECT_EQ(enumSupportedValues<ActionMethod>().toStdString(), kAllMethods);
}

TEST(ActionRecord, WritesFourKeysInOrderWithNulls)
{
    Action action{ActionMethod::getIsInit, {}, {}, QStringLiteral("getIsInit#1abc")};
    EXPECT_EQ(
        action.toJson().toJsonText(),
        QByteArray(
            R"({"method":"getIsInit","data":null,"default-value":null,"id":"getIsInit#1abc"})"));
    action.defaultValue = JsonValue(QString());
    action.data = JsonValue(QStringLiteral("é\"\n"));
    EXPECT_EQ(
        action.toJson().toJsonText(),
        QByteArray(
            R"({"method":"getIsInit","data":"é\"\n","default-value":"","id":"getIsInit#1abc"})"));
    EXPECT_TRUE(action.toText().startsWith(
        QStringLiteral("Action(method: ActionMethod.getIsInit, data: ")));
}

TEST(ActionResultRecord, ReadsAndFails)
{
    const ActionResult ok = ActionResult::fromJson(object(R"({"method":"getTraffic","data":"x"})"));
    EXPECT_EQ(ok.method, ActionMethod::getTraffic);
    EXPECT_FALSE(ok.id.has_value());
    EXPECT_EQ(ok.data, JsonValue("x"));
    const ActionResult noData = ActionResult::fromJson(object(R"({"method":"shutdown","id":"a"})"));
    EXPECT_TRUE(noData.data.isNull());
    EXPECT_EQ(noData.id, QStringLiteral("a"));

    EXPECT_EQ(errorOf([] { ActionResult::fromJson(object(R"({"id":"a"})")); }).toStdString(),
              std::string("A value must be provided. Supported values: ") + kAllMethods);
    EXPECT_EQ(errorOf([] { ActionResult::fromJson(object(R"({"method":"nope"})")); }).toStdString(),
              std::string("`nope` is not one of the supported values: ") + kAllMethods);
    EXPECT_NE(errorOf([] { ActionResult::fromJson(object(R"({"method":"message","id":5})")); }),
              QStringLiteral("<no error>"));
}

TEST(LogRecord, IdentityEqualityAndBraceText)
{
    const QJsonObject json = object(R"({"LogLevel":"warning","Payload":"boom"})");
    const Log a = Log::fromJson(json);
    const Log b = Log::fromJson(json);
    const Log copy = a;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == copy);
    EXPECT_EQ(qHash(a), qHash(copy));
    EXPECT_EQ(a.toJson().toJsonText(), QByteArray(R"({"LogLevel":"warning","Payload":"boom"})"));
    EXPECT_TRUE(a.toText().startsWith(
        QStringLiteral("Log{logLevel: LogLevel.warning, payload: boom, dateTime: ")));
    EXPECT_TRUE(a.toText().endsWith(QLatin1Char('}')));
    EXPECT_NE(errorOf([] { Log::fromJson(object(R"({"Payload":"x"})")); }),
              QStringLiteral("<no error>"));
}

TEST(DelayRecord, ValuesAndEquality)
{
    const Delay absent = Delay::fromJson(object(R"({"name":"n","url":""})"));
    EXPECT_FALSE(absent.value.has_value());
    const Delay timedOut = Delay::fromJson(object(R"({"name":"n","url":"","value":-1})"));
    EXPECT_EQ(timedOut.value, -1);
    EXPECT_EQ(Delay::fromJson(object(R"({"name":"n","url":"","value":12.9})")).value, 12);
    EXPECT_FALSE((Delay{"n", "a", 1} == Delay{"n", "b", 1}));
    EXPECT_EQ(qHash(Delay{"n", "a", 1}), qHash(Delay{"n", "a", 1}));
    EXPECT_EQ(Delay({"n", "", std::nullopt}).toText(),
              QStringLiteral("Delay(name: n, url: , value: null)"));
    EXPECT_NE(errorOf([] { Delay::fromJson(object(R"({"name":"n"})")); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(errorOf([] { Delay::fromJson(object(R"({"name":"n","url":"","value":1e300})")); }),
              QStringLiteral("<no error>"));
}

TEST(AppMessageRecord, PayloadsByType)
{
    const auto log = AppMessage::parse(
        QStringLiteral(R"({"type":"log","data":{"LogLevel":"info","Payload":"p"}})"));
    ASSERT_TRUE(log);
    EXPECT_EQ(std::get<Log>(log->readPayload()).payload, QStringLiteral("p"));
    const auto loaded = AppMessage::parse(QStringLiteral(R"({"type":"loaded","data":"group"})"));
    EXPECT_EQ(std::get<QString>(loaded->readPayload()), QStringLiteral("group"));
    const auto request = AppMessage::parse(QStringLiteral(
        R"({"type":"request","data":{"id":"c","start":"2024-05-01T08:30:00Z","chains":["a"],)"
        R"("metadata":{"uid":7,"network":"udp","sourceIP":"","sourcePort":"","destinationIP":"",)"
        R"("destinationPort":"","host":"h","process":"","remoteDestination":""}}})"));
    const Connection connection = std::get<Connection>(request->readPayload());
    EXPECT_EQ(connection.id, QStringLiteral("c"));
    EXPECT_EQ(connection.metadata.uid, 7);
    // A request whose data is no connection fails like any other payload that does not fit.
    const auto bare = AppMessage::parse(QStringLiteral(R"({"type":"request","data":{"id":"c"}})"));
    EXPECT_NE(errorOf([&] { (void)bare->readPayload(); }), QStringLiteral("<no error>"));
    EXPECT_FALSE(AppMessage::parse(QString()).has_value());
    EXPECT_NE(errorOf([] { (void)AppMessage::parse(QStringLiteral(R"({"type":"other"})")); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(errorOf([] { (void)AppMessage::parse(QStringLiteral("[1]")); }),
              QStringLiteral("<no error>"));
}
