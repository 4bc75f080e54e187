// The core library bindings against the stand-in library: texts in and out, their release, the
// failures of a library that lacks a function or returns unreadable texts, and the ports the
// library posts to from its own thread.
#include "core_bridge/core_library_client.h"
#include "core_bridge/core_library_error.h"
#include "core_bridge/port_registry.h"
#include "core_bridge/receive_port.h"
#include "support/core_library_peer.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace talv;
using namespace talv::test;

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The message of the CoreLibraryError that `call` throws; empty when it throws none.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const CoreLibraryError &error) {
        return error.message();
    }
    return {};
}

bool journalHas(const CoreLibraryPeer &peer, const QStringList &entry)
{
    return peer.journal().contains(entry);
}

} // namespace

TEST(CoreLibraryTest, TextsGoOutAsUtf8AndEveryReturnedTextIsReleasedOnce)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    CoreLibraryClient client(peer.path());
    CoreLibraryBindings &library = client.bindings();
    EXPECT_EQ(peer.calls(QStringLiteral("initNativeApiBridge")),
              QList<QStringList>{{QStringLiteral("1")}});

    ReceivePort reply;
    QSignalSpy replies(&reply, &ReceivePort::received);
    const QString home = utf8("/data/用户/home");
    const QString state = utf8(R"({"currentProfileName":"Zürich ✓"})");
    library.quickStart(home, QStringLiteral("{}"), state, reply.id());
    library.invokeAction(utf8(R"({"id":"a#1","method":"getTraffic","data":"ü"})"), reply.id());
    library.setProcessMap(QStringLiteral(R"({"id":"p1","value":""})"));
    library.setFdMap(QStringLiteral("fd-7"));
    library.updateDns(QStringLiteral("1.1.1.1,8.8.8.8"));
    library.attachInvokePort(11);
    library.attachMessagePort(12);
    library.startListener();

    EXPECT_EQ(library.startTUN(42), QStringLiteral("1766000000000"));
    EXPECT_EQ(library.getCurrentProfileName(), utf8("Zürich ✓"));
    EXPECT_EQ(library.getTraffic(), QString());
    EXPECT_TRUE(library.getAndroidVpnOptions().contains(QLatin1String(R"("port":7890)")));

    const QString port = QString::number(reply.id());
    EXPECT_EQ(peer.calls(QStringLiteral("quickStart")),
              (QList<QStringList>{{home, QStringLiteral("{}"), state, port}}));
    EXPECT_TRUE(journalHas(peer, {QStringLiteral("invokeAction"),
                                  utf8(R"({"id":"a#1","method":"getTraffic","data":"ü"})"), port}));
    EXPECT_TRUE(journalHas(peer, {QStringLiteral("setFdMap"), QStringLiteral("fd-7")}));
    EXPECT_TRUE(journalHas(peer, {QStringLiteral("updateDns"), QStringLiteral("1.1.1.1,8.8.8.8")}));
    EXPECT_TRUE(journalHas(peer, {QStringLiteral("startTUN"), QStringLiteral("42")}));
    EXPECT_TRUE(journalHas(peer, {QStringLiteral("attachInvokePort"), QStringLiteral("11")}));

    // Both answers come from the library's thread, in order: the empty text of a started core,
    // then the reply to the action.
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies.at(0).at(0).toString(), QString());
    EXPECT_EQ(replies.at(1).at(0).toString(),
              QStringLiteral(R"({"data":"","id":"a#1","method":"getTraffic"})"));

    EXPECT_EQ(peer.outstanding(), 0);
    EXPECT_TRUE(peer.calls(QStringLiteral("freeCString")).isEmpty()); // no double or stray release
}

TEST(CoreLibraryTest, MissingFunctionFailsAtEachCallNamingIt)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER_PARTIAL));
    CoreLibraryClient client(peer.path());
    CoreLibraryBindings &library = client.bindings();

    const QString error = errorOf([&] { (void)library.startTUN(3); });
    EXPECT_TRUE(error.contains(QLatin1String("\"startTUN\""))) << error.toStdString();
    EXPECT_EQ(errorOf([&] { (void)library.startTUN(3); }), error);
    // The functions it has still work.
    EXPECT_EQ(library.getTraffic(), QString());
    library.updateDns(QStringLiteral("9.9.9.9"));
    EXPECT_TRUE(journalHas(peer, {QStringLiteral("updateDns"), QStringLiteral("9.9.9.9")}));
    EXPECT_EQ(peer.outstanding(), 0);
}

TEST(CoreLibraryTest, UnreadableReturnedTextsFailAndAreStillReleased)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    CoreLibraryClient client(peer.path());
    CoreLibraryBindings &library = client.bindings();
    struct Case
    {
        const char *function;
        const char *text; // null: the library returns a null text
        std::function<void()> call;
        const char *error;
    };
    const Case cases[] = {
        {"getTraffic", nullptr, [&] { (void)library.getTraffic(); }, "getTraffic returned no text"},
        {"getCurrentProfileName", "Caf\xe9", [&] { (void)library.getCurrentProfileName(); },
         "getCurrentProfileName returned a text that is not UTF-8"},
        {"getAndroidVpnOptions", "{\"a\":\"\xe4\xb8\"}",
         [&] { (void)library.getAndroidVpnOptions(); },
         "getAndroidVpnOptions returned a text that is not UTF-8"},
        {"startTUN", "\xed\xa0\x80", [&] { (void)library.startTUN(1); }, // an encoded surrogate
         "startTUN returned a text that is not UTF-8"},
    };
    for (const Case &c : cases) {
        peer.script(c.function, c.text);
        EXPECT_EQ(errorOf(c.call), QLatin1String(c.error)) << c.function;
        EXPECT_EQ(peer.outstanding(), 0) << c.function;
    }
    EXPECT_TRUE(peer.calls(QStringLiteral("freeCString")).isEmpty());
}

TEST(CoreLibraryTest, LibraryThatCannotBeOpenedFailsWithTheLoadersMessage)
{
    const QString error =
        errorOf([] { CoreLibraryClient client(QStringLiteral("/nonexistent/libclash.so")); });
    EXPECT_TRUE(error.startsWith(QLatin1String("cannot open the core library: ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/libclash.so"))) << error.toStdString();
}

TEST(CoreLibraryTest, PortsTakeTextsFromOtherThreadsUntilTheyClose)
{
    const CoreLibraryPeer peer(QStringLiteral(TALV_CORE_LIBRARY_PEER));
    CoreLibraryClient client(peer.path());

    // A port of another thread with an event loop of its own: texts arrive on that thread.
    QThread worker;
    worker.start();
    auto *port = new ReceivePort;
    port->moveToThread(&worker);
    QMutex mutex;
    QThread *receivedOn = nullptr;
    QStringList received;
    const auto receivedNow = [&] {
        const QMutexLocker lock(&mutex);
        return received;
    };
    QObject::connect(port, &ReceivePort::received, port, [&](const QVariant &message) {
        const QMutexLocker lock(&mutex);
        receivedOn = QThread::currentThread();
        received.append(message.toString());
    });
    client.bindings().attachInvokePort(port->id());
    peer.post("invoke", "{\"type\":\"protect\"}");
    peer.post("invoke", "Stra\xdf"
                        "e"); // not UTF-8: refused, nothing arrives
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.calls(QStringLiteral("post")).size() == 2; }));
    const QString id = QString::number(port->id());
    EXPECT_EQ(peer.calls(QStringLiteral("post")),
              (QList<QStringList>{{QStringLiteral("invoke"), id, QStringLiteral("delivered")},
                                  {QStringLiteral("invoke"), id, QStringLiteral("refused")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receivedNow().isEmpty(); }));
    EXPECT_EQ(receivedNow(), QStringList{QStringLiteral("{\"type\":\"protect\"}")});
    {
        const QMutexLocker lock(&mutex);
        EXPECT_EQ(receivedOn, &worker);
    }

    // The port's thread ends and the port with it: later posts are refused, nothing crashes.
    QObject::connect(&worker, &QThread::finished, port, &QObject::deleteLater);
    worker.quit();
    worker.wait();
    port = nullptr;
    peer.post("invoke", "late");
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.calls(QStringLiteral("post")).size() == 3; }));
    EXPECT_EQ(peer.calls(QStringLiteral("post")).last(),
              (QStringList{QStringLiteral("invoke"), id, QStringLiteral("refused")}));
    EXPECT_EQ(receivedNow().size(), 1);
}

TEST(CoreLibraryTest, NamedPortsAreFoundUntilTheirNameIsWithdrawn)
{
    const ReceivePort main;
    const QString name = QStringLiteral("TestMainPort");
    EXPECT_FALSE(PortRegistry::lookupPortByName(name));
    EXPECT_TRUE(PortRegistry::registerPortWithName(main.id(), name));
    EXPECT_FALSE(PortRegistry::registerPortWithName(main.id() + 1, name));
    EXPECT_EQ(PortRegistry::lookupPortByName(name), main.id());
    EXPECT_TRUE(PortRegistry::removePortNameMapping(name));
    EXPECT_FALSE(PortRegistry::lookupPortByName(name));
}
