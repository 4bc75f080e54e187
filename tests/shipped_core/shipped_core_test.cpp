// The shipped core (core/) as the client meets it: its program, the engine under it, and v2ray
// itself as the upstream servers of the nodes, everything on 127.0.0.1.

#include "support/core_driver.h"
#include "support/page_server.h"
#include "support/proxy_fetch.h"
#include "support/upstream_servers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>

// Readable values in the failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.left(200).toStdString() << '"';
}
void PrintTo(const QJsonValue &value, std::ostream *out)
{
    *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
void PrintTo(const QJsonObject &object, std::ostream *out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

using namespace talv::test;
using Entry = ProxyFetch::Entry;

namespace {

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject objectOf(const QJsonValue &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// The engine processes the core started: its children.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &child : file.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    children.append(child.trimmed().toLongLong());
    }
    return children;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

class ShippedCoreTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        upstream = new UpstreamServers;
        QString error;
        if (!upstream->start(&error))
            startError = error;
        pages = new PageServer;
    }
    static void TearDownTestSuite()
    {
        delete upstream;
        delete pages;
    }
    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        ASSERT_TRUE(core.start());
    }

    // A profile with one node of each kind ("n-<kind>"), the selector "Pick" over all of them and
    // DIRECT, and `rules`.
    static QByteArray profile(const QStringList &rules, const QByteArray &extraNodes = {})
    {
        QByteArray yaml = "mixed-port: 7890\nproxies:\n";
        QStringList names;
        for (const QString &kind : UpstreamServers::kinds()) {
            yaml += "  - " + upstream->node("n-" + kind, kind) + '\n';
            names.append("n-" + kind);
        }
        yaml += extraNodes;
        yaml += "proxy-groups:\n  - {name: Pick, type: select, proxies: [" +
                names.join(", ").toUtf8() + ", DIRECT]}\nrules:\n";
        for (const QString &rule : rules)
            yaml += "  - " + rule.toUtf8() + '\n';
        return yaml;
    }

    void choose(const QString &group, const QString &node)
    {
        const QJsonValue answer =
            core.call("changeProxy", jsonText({{"group-name", group}, {"proxy-name", node}}));
        ASSERT_EQ(answer.toString("no answer"), QString());
    }

    // Waits until the upstream has logged `count` connections through `kind`.
    static bool upstreamShows(const QString &kind, int count)
    {
        const bool seen =
            QTest::qWaitFor([&] { return upstream->connectionsThrough(kind) >= count; }, 5000);
        return seen && upstream->connectionsThrough(kind) == count;
    }

    static int allThroughUpstream()
    {
        int sum = 0;
        for (const QString &kind : UpstreamServers::kinds())
            sum += upstream->connectionsThrough(kind);
        return sum;
    }

    inline static UpstreamServers *upstream = nullptr;
    inline static PageServer *pages = nullptr;
    inline static QString startError;
    CoreDriver core;
};

TEST_F(ShippedCoreTest, EachNodeCarriesRequestsOfEveryEntryAndSwitchingMovesThePath)
{
    ASSERT_EQ(core.load(profile({"MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));

    const QJsonObject proxies = objectOf(core.call("getProxies"));
    EXPECT_EQ(proxies.value("Pick").toObject().value("now").toString(), "n-ss");
    EXPECT_EQ(proxies.value("n-vmess").toObject().value("type").toString(), "Vmess");
    EXPECT_TRUE(proxies.value("GLOBAL").toObject().value("all").toArray().contains("Pick"));

    int before = allThroughUpstream();
    int fetched = 0;
    for (const QString &kind : UpstreamServers::kinds()) {
        choose("Pick", "n-" + kind);
        EXPECT_EQ(
            objectOf(core.call("getProxies")).value("Pick").toObject().value("now").toString(),
            "n-" + kind);
        for (Entry entry : {Entry::httpProxy, Entry::httpConnect, Entry::socks5}) {
            SCOPED_TRACE(kind.toStdString() + " by " + ProxyFetch::name(entry));
            const int through = upstream->connectionsThrough(kind);
            const QByteArray path = "/" + kind.toUtf8() + "/" + ProxyFetch::name(entry);
            const ProxyFetch::Result page =
                ProxyFetch::fetch(entry, core.mixedPort(), "127.0.0.1", pages->port(), path);
            ASSERT_TRUE(page.ok) << page.error.toStdString();
            EXPECT_EQ(page.status, 200);
            EXPECT_EQ(page.body, "page " + path + " got 0");
            EXPECT_TRUE(upstreamShows(kind, through + 1));
            ++fetched;
        }
    }
    // Every request went through exactly the node that was chosen, none elsewhere.
    EXPECT_EQ(allThroughUpstream(), before + fetched);

    EXPECT_NE(core.call("changeProxy", jsonText({{"group-name", "Pick"}, {"proxy-name", "nobody"}}))
                  .toString(),
              QString());
}

TEST_F(ShippedCoreTest, RulesRouteEachConnectionAsWritten)
{
    struct Case
    {
        QStringList rules;
        QString host;
        QString expected; // a node kind, "direct" or "reject"
    };
    const QString port = QString::number(pages->port());
    const QList<Case> cases{
        {{"DOMAIN,localhost,n-vmess", "MATCH,n-ss"}, "localhost", "vmess"},
        {{"DOMAIN,other.test,REJECT", "MATCH,n-ss"}, "localhost", "ss"},
        {{"DOMAIN-SUFFIX,localhost,n-trojan", "MATCH,n-ss"}, "localhost", "trojan"},
        {{"DOMAIN-SUFFIX,host,REJECT", "MATCH,n-ss"}, "localhost", "ss"},
        {{"DOMAIN-KEYWORD,calho,REJECT", "MATCH,n-ss"}, "localhost", "reject"},
        {{"DOMAIN,localhost,n-vmess", "MATCH,REJECT"}, "127.0.0.1", "reject"},
        {{"IP-CIDR,127.0.0.0/8,DIRECT", "MATCH,n-ss"}, "127.0.0.1", "direct"},
        {{"IP-CIDR,10.0.0.0/8,REJECT", "MATCH,Pick"}, "127.0.0.1", "ss"},
        {{"GEOIP,LAN,n-http", "MATCH,n-ss"}, "127.0.0.1", "http"},
        {{"GEOIP,CN,REJECT", "GEOSITE,cn,REJECT", "MATCH,n-socks5"}, "127.0.0.1", "socks5"},
        {{"DST-PORT," + port + ",n-vmess", "MATCH,REJECT"}, "localhost", "vmess"},
        {{}, "127.0.0.1", "direct"},
    };
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.rules.join(" | ") + " for " + c.host).toStdString());
        ASSERT_EQ(core.load(profile(c.rules)), QString());
        const int before = allThroughUpstream();
        const int through = upstream->connectionsThrough(c.expected);
        const ProxyFetch::Result page =
            ProxyFetch::fetch(Entry::httpProxy, core.mixedPort(), c.host, pages->port(), "/rule");
        if (c.expected == "reject") {
            EXPECT_EQ(page.status, 403);
            EXPECT_EQ(allThroughUpstream(), before);
            continue;
        }
        ASSERT_TRUE(page.ok) << page.error.toStdString();
        EXPECT_EQ(page.body, "page /rule got 0");
        if (c.expected == "direct") {
            EXPECT_EQ(allThroughUpstream(), before);
        } else {
            EXPECT_TRUE(upstreamShows(c.expected, through + 1));
            EXPECT_EQ(allThroughUpstream(), before + 1);
        }
    }
    // The rules the core cannot match were said to be skipped, when the log is on.
    core.call("startLog");
    ASSERT_EQ(core.load(profile({"GEOIP,CN,REJECT", "MATCH,DIRECT"})), QString());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return core.pushed().join('\n').contains("GEOIP,CN,REJECT\\\" skipped"); }, 3000))
        << core.pushed().join('\n').toStdString();
}

TEST_F(ShippedCoreTest, DelayIsTimedThroughTheNodeAndFailsAsMinusOne)
{
    UpstreamServers own;
    QString error;
    ASSERT_TRUE(own.start(&error)) << error.toStdString();
    const QByteArray extra =
        "  - " + own.node("own-ss", "ss") + "\n  - " + own.node("own-trojan", "trojan") +
        "\n  - {name: silent, type: ss, server: 127.0.0.1, port: " +
        QByteArray::number(pages->silentPort()) + ", cipher: aes-128-gcm, password: x}\n";
    ASSERT_EQ(core.load(profile({"MATCH,DIRECT"}, extra)), QString());
    const QString url = QStringLiteral("http://127.0.0.1:%1/generate").arg(pages->port());

    auto delay = [&](const QString &name, int timeout) {
        const QJsonValue answer = core.call(
            "asyncTestDelay",
            jsonText({{"proxy-name", name}, {"timeout", timeout}, {"test-url", url}}), 6000);
        const QJsonObject object = objectOf(answer);
        EXPECT_EQ(object.value("name").toString(), name);
        return object.value("value").toInt(-2);
    };
    const int requestsBefore = pages->requests();
    for (const char *name : {"own-ss", "own-trojan", "n-vmess", "Pick", "DIRECT"}) {
        SCOPED_TRACE(name);
        const int value = delay(name, 5000);
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 5000);
    }
    EXPECT_EQ(pages->requests(), requestsBefore + 5);

    // A server that accepts and never answers: the time-out.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(delay("silent", 600), -1);
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(delay("REJECT", 600), -1);

    own.stop();
    EXPECT_EQ(delay("own-ss", 1000), -1);
    EXPECT_EQ(delay("own-trojan", 1000), -1);
    EXPECT_GE(delay("n-ss", 2000), 0);
}

TEST_F(ShippedCoreTest, TrafficCountsTheBytesThatPassed)
{
    ASSERT_EQ(core.load(profile({"MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    for (Entry entry : {Entry::socks5, Entry::httpConnect}) {
        SCOPED_TRACE(ProxyFetch::name(entry));
        core.call("resetTraffic");
        const QByteArray upload(300000, 'u');
        const ProxyFetch::Result page = ProxyFetch::fetch(entry, core.mixedPort(), "127.0.0.1",
                                                          pages->port(), "/bytes/500000", upload);
        ASSERT_TRUE(page.ok) << page.error.toStdString();
        ASSERT_EQ(page.body.size(), 500000);
        const QJsonObject total = objectOf(core.call("getTotalTraffic"));
        EXPECT_EQ(total.value("up").toInteger(), page.sent);
        EXPECT_EQ(total.value("down").toInteger(), page.received);
        // The rate sample: what passed since the last sample.
        EXPECT_EQ(objectOf(core.call("getTraffic")), total);
        EXPECT_EQ(objectOf(core.call("getTraffic")), QJsonObject({{"up", 0}, {"down", 0}}));
    }
}

TEST_F(ShippedCoreTest, CloseConnectionsEndsOpenTunnelsAndThePortStays)
{
    ASSERT_EQ(core.load(profile({"MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    std::unique_ptr<QTcpSocket> viaNode =
        ProxyFetch::openTunnel(core.mixedPort(), "127.0.0.1", pages->silentPort());
    choose("Pick", "DIRECT");
    std::unique_ptr<QTcpSocket> direct =
        ProxyFetch::openTunnel(core.mixedPort(), "127.0.0.1", pages->silentPort());
    ASSERT_TRUE(viaNode && direct);
    EXPECT_FALSE(viaNode->waitForDisconnected(200));

    EXPECT_EQ(core.call("closeConnections"), QJsonValue(true));
    EXPECT_TRUE(viaNode->state() == QAbstractSocket::UnconnectedState ||
                viaNode->waitForDisconnected(5000));
    EXPECT_TRUE(direct->state() == QAbstractSocket::UnconnectedState ||
                direct->waitForDisconnected(5000));
    EXPECT_TRUE(
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/after")
            .ok);

    EXPECT_EQ(core.call("stopListener"), QJsonValue(true));
    EXPECT_FALSE(
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/").ok);
}

TEST_F(ShippedCoreTest, ValidateConfigNamesWhatItCannotRun)
{
    const QByteArray node = upstream->node("a", "ss");
    struct Case
    {
        QByteArray yaml;
        QString error; // a part of the answer; empty: accepted
    };
    const QList<Case> cases{
        {"proxies: [", "YAML"},
        {"- just\n- a list\n", "mapping"},
        {"proxies:\n  - {name: a, type: ss, port: 1}\n", "no server"},
        {"proxies:\n  - " + node + "\n  - " + node + "\n", "used twice"},
        {"proxies:\n  - " + node +
             "\nproxy-groups:\n  - {name: g, type: select, proxies: [a, b]}\n",
         "\"b\" not found"},
        {"proxies:\n  - " + node + "\nrules:\n  - MATCH,elsewhere\n", "\"elsewhere\" not found"},
        {"proxies:\n  - " + node + "\nrules:\n  - DOMAIN,x.test\n", "no target"},
        // What the core cannot run is left out (and logged), not refused.
        {"proxies:\n  - " + node +
             "\n  - {name: v, type: vless, server: 127.0.0.1, port: 1, uuid: x}\nproxy-groups:\n"
             "  - {name: g, type: relay, proxies: [a]}\n  - {name: h, type: select, proxies: [a, "
             "v]}\n"
             "rules:\n  - PROCESS-NAME,x,a\n  - MATCH,v\n",
         ""},
        {"mixed-port: 7890\nproxies:\n  - " + node + "\nrules:\n  - MATCH,a\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaml.toStdString());
        const QString answer =
            core.call("validateConfig", QString::fromUtf8(c.yaml)).toString("no answer");
        if (c.error.isEmpty())
            EXPECT_EQ(answer, QString());
        else
            EXPECT_TRUE(answer.contains(c.error)) << answer.toStdString();
    }
    // A profile the update cannot read fails the update with the same text.
    EXPECT_TRUE(core.load("proxies: [").contains("YAML"));
}

TEST_F(ShippedCoreTest, TheEngineEndsWithTheCore)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "core killed" : "shutdown");
        CoreDriver own;
        ASSERT_TRUE(own.start());
        ASSERT_EQ(own.load(profile({"MATCH,Pick"})), QString());
        QList<qint64> engines;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !(engines = childrenOf(own.process().processId())).isEmpty(); }, 5000));
        if (killed) {
            ::kill(pid_t(own.process().processId()), SIGKILL);
        } else {
            EXPECT_EQ(own.call("shutdown"), QJsonValue(true));
        }
        // (It may have ended, and been seen to end, while the answer was awaited.)
        EXPECT_TRUE(own.process().state() == QProcess::NotRunning ||
                    own.process().waitForFinished(5000));
        for (qint64 engine : engines)
            EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(engine); }, 5000)) << engine;
    }
}

} // namespace
