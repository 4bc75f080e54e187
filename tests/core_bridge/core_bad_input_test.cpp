// Lines from the core that are not usable replies are dropped one by one; the connection stays
// and later replies still find their requests.
#include "support/core_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace talv;
using namespace talv::test;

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

TEST_F(CoreChannelTest, BadLinesAreDroppedAndTheConnectionStays)
{
    // Written by the core as soon as it has connected, before any request.
    writeScript(object(R"({"on_connect": [
        "not json\n",
        "[1,2]\n",
        "\"a text\"\n",
        "{}\n",
        "{\"data\":true,\"id\":\"x\"}\n",
        "{\"method\":\"nope\",\"id\":\"x\"}\n",
        "{\"method\":\"getIsInit\",\"data\":true,\"id\":5}\n",
        "\n",
        "   \t \r\n",
        {"hex": "fffe80"}, "\r",
        "{\"method\":\"getTraffic\",\"data\":\"\",\"id\":\"nobody\"}\r\n"
    ]})"));
    auto service = startService();
    QSignalSpy reconnects(service.get(), &CoreService::connected);
    // The core answers after those lines; each of these requests still gets its own reply.
    const auto first = awaitCall(service->getIsInit());
    const auto second = awaitCall(service->getTraffic());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->answered);
    EXPECT_FALSE(first->value); // not initialised yet: the stray "true" above paired with nothing
    EXPECT_TRUE(second->answered);
    EXPECT_EQ(second->value, QStringLiteral(R"({"up":1024,"down":4096})"));
    EXPECT_EQ(reconnects.size(), 0);
    EXPECT_TRUE(service->isConnected());
    // Ten lines were dropped with a log line each: not JSON or no object (6, the blank and
    // the undecodable ones included), no or an unknown method (3), an id that is no text (1).
    const QStringList log = capturedLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const QString &l) {
                                return l.startsWith(QStringLiteral("core line dropped"));
                            }),
              10);
}

TEST_F(CoreChannelTest, TextThatArrivesInPiecesDecodesWhole)
{
    writeScript(object(R"({"methods": {
        "validateConfig": {"data": "配置错误：节点 ✓ 😀", "split_utf8": true},
        "getProxies": {"data": "末行 without terminator", "unterminated": true}
    }})"));
    auto service = startService();
    const auto split = awaitCall(service->validateConfig(QStringLiteral("x")));
    ASSERT_TRUE(split);
    EXPECT_TRUE(split->answered);
    EXPECT_EQ(split->value, utf8("配置错误：节点 ✓ 😀"));

    // The core ends the connection right after a reply without terminator: still read.
    const auto last = awaitCall(service->getProxies());
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->answered);
    EXPECT_EQ(last->value, utf8("末行 without terminator"));
}

TEST_F(CoreChannelTest, MalformedBytesBecomeReplacementCharacters)
{
    // A pushed message whose text holds bytes that are no UTF-8, written in two pieces around a
    // lone lead byte and ended by a bare "\r": the bad bytes become U+FFFD, nothing else is lost.
    writeScript(object(R"({"on_connect": [
        "{\"method\":\"message\",\"data\":\"{\\\"type\\\":\\\"loaded\\\",\\\"data\\\":\\\"a",
        {"hex": "e4", "pause_ms": 30},
        {"hex": "ff"},
        "b\\\"}\"}\r"
    ]})"));
    auto service = startService(CoreServiceOptions{}, false);
    QStringList loaded;
    QObject context;
    QObject::connect(&service->messageManager(), &CoreMessageManager::loadedReceived, &context,
                     [&](const QString &text) { loaded.append(text); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000));
    EXPECT_EQ(loaded, QStringList({QString::fromUtf8("a\xe4\xff"
                                                     "b")}));
    EXPECT_TRUE(loaded.value(0).contains(QChar(0xFFFD)));
    const auto after = awaitCall(service->getIsInit());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->answered);
}

TEST_F(CoreChannelTest, OverLongLinesAreDroppedWithoutLosingTheConnection)
{
    const QString huge(200 * 1024, QLatin1Char('x'));
    writeScript(QJsonObject{
        {"methods", QJsonObject{{"getProxies", QJsonArray{QJsonObject{{"data", huge}},
                                                          QJsonObject{{"data", "small"}}}}}}});
    CoreServiceOptions options;
    options.maxLineBytes = 64 * 1024;
    auto service = startService(std::move(options));
    const auto tooLong = awaitCall(service->getProxies());
    const auto fits = awaitCall(service->getProxies());
    ASSERT_TRUE(tooLong && fits);
    EXPECT_FALSE(tooLong->answered);
    EXPECT_EQ(tooLong->value, QString());
    EXPECT_TRUE(fits->answered);
    EXPECT_EQ(fits->value, QStringLiteral("small"));
    EXPECT_TRUE(logContains(QStringLiteral("dropped a line of more than 65536 bytes")));
}
