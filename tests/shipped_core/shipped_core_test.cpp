// The shipped core (core/) as the client meets it: its program, the engine under it, and v2ray
// itself as the upstream servers of the nodes, everything on 127.0.0.1.

#include "support/core_driver.h"
#include "support/page_server.h"
#include "support/proxy_fetch.h"
#include "support/upstream_servers.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Readable values in the failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// Only the first 200 bytes are shown, so that a wrong body of 500000 bytes does not flood the log;
// the comparison itself still sees all of them. gtest finds these overloads through the namespace
// of their argument, which is why they stand outside the unnamed namespace below.
void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.left(200).toStdString() << '"';
}
// A JSON document holds an array or an object at its top, not a bare value, so the value is
// wrapped in an array of one: true is printed as [true].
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

// Calls such as changeProxy and asyncTestDelay take their arguments as one string that holds JSON;
// this makes that string.
QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The way back from jsonText: the core's answer is a string that holds JSON. An answer that is
// missing, no string or no JSON object gives an empty object, so the lookups that follow fall back
// to their defaults, and the tests choose defaults that no right answer has.
QJsonObject objectOf(const QJsonValue &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// The engine processes the core started: its children.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // Linux lists a child under the thread that started it, so the lists of all threads are
    // joined. Only direct children are found, and a process that is gone gives an empty list.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The list is separated by spaces and ends in one: "812 815 " splits into "812", "815" and
        // an empty piece, which is dropped.
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &child : file.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    children.append(child.trimmed().toLongLong());
    }
    return children;
}

// The TCP ports that process `pid` listens on.
QList<quint16> listeningPorts(qint64 pid)
{
    // Two tables are joined here: the descriptors of the process give the inode numbers of its
    // sockets, and the table of TCP sockets, which covers the whole network namespace, gives the
    // port for each inode.
    QSet<QByteArray> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The links of sockets point to no existing file, and Qt lists such links only when
    // QDir::System is asked for.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        // Qt turns the link's text into an absolute path, as in "/proc/812/fd/socket:[4711]". The
        // part after the last slash is the text itself, and cutting 8 characters in front and one
        // at the end leaves the inode, "4711".
        const QString target = fd.symLinkTarget().section(QLatin1Char('/'), -1);
        if (target.startsWith(QLatin1String("socket:[")))
            sockets.insert(target.mid(8).chopped(1).toUtf8());
    }
    QList<quint16> ports;
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // Of the columns, 1 is the local address, 3 the state and 9 the inode. State 0A is
        // listening, which also drops the heading line. The address is hexadecimal:
        // "0100007F:1F90" gives 1F90, port 8080. IPv6 sockets have a table of their own, which is
        // not read.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields[3] == "0A" && sockets.contains(fields[9]))
            ports.append(quint16(fields[1].mid(fields[1].indexOf(':') + 1).toUInt(nullptr, 16)));
    }
    return ports;
}

// Every file under `folder`.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden files are asked for as well, since a file whose name starts with a dot would
    // otherwise be missed and an empty result would prove nothing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// An engine program for the core: a shell script with `body`, in `folder`.
QString engineScript(const QTemporaryDir &folder, const QByteArray &body)
{
    // An empty path is returned when the script cannot be written. The folder deletes its content
    // when it goes out of scope, so the tests declare it before the core that runs the script.
    const QString path = folder.filePath(QStringLiteral("engine.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body) < 0)
        return {};
    // The file is closed before anyone runs it: closing writes out what Qt still buffers, and
    // Linux refuses to execute a file that is open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Has to be called before the core is started, because a process gets its environment at its
// start.
void useEngine(CoreDriver &driver, const QString &program)
{
    // An environment that is set replaces the inherited one, so it begins as a copy of it. Without
    // PATH, the scripts that go on to run v2ray would not find it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALV_ENGINE"), program);
    driver.process().setProcessEnvironment(environment);
}

// A process that has ended but was not yet collected by its parent counts as gone too. That
// matters once the core is killed: its engine then has a new parent, and when that one collects it
// is not up to the test.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state is the letter after the command name, which stands in parentheses and may hold
    // spaces or parentheses itself, hence the search from the end: "812 (v2ray) Z 1" gives "Z",
    // ended but not collected.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// A descriptor of its own for the connection that `socket` holds, which then lets go of its own:
// the connection stays open, and the test may end one way of it, which a socket object cannot.
int takeDescriptor(QTcpSocket &socket)
{
    // The copy belongs to the caller, who has to close it. It is marked to be closed on exec, so
    // that a process started later does not inherit it and keep the connection open behind the
    // test's back.
    const int fd = ::fcntl(int(socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    socket.abort();
    return fd;
}

// Up to `size` bytes that `fd` receives within `timeoutMs`.
QByteArray receive(int fd, qsizetype size, int timeoutMs)
{
    // The result is shorter than asked for when the time runs out, the other end closes or an
    // error comes first; callers see this by comparing it with the whole text they expect.
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    while (bytes.size() < size && !clock.hasExpired(timeoutMs)) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(timeoutMs - clock.elapsed())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, size_t(size - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// Whether the other end of `fd` ends the connection (or its way of it) within `timeoutMs`; what
// comes before is dropped.
bool endsWithin(int fd, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    while (!clock.hasExpired(timeoutMs)) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(timeoutMs - clock.elapsed())) <= 0)
            return false;
        // Zero is the orderly end of the other side's way, a negative result an error such as a
        // reset; both count as an end. Whether the other side can still receive is not told apart
        // here.
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

// The upstream servers and the pages are shared by the whole suite, while gtest makes a new
// fixture, and with it a new core, for each test. A profile, a choice or a listener therefore does
// not carry over, but the upstream counters do: tests compare them with a count taken before, not
// with fixed numbers.
class ShippedCoreTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        upstream = new UpstreamServers;
        QString error;
        // A failed start is only remembered here; SetUp then fails each test with the reason,
        // before it uses a server that is not there.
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
        // A fatal failure in SetUp keeps gtest from running the test body, so the bodies may rely
        // on running servers and a running core.
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        ASSERT_TRUE(core.start());
    }

    // A profile with one node of each kind ("n-<kind>"), the selector "Pick" over all of them and
    // DIRECT, and `rules`.
    static QByteArray profile(const QStringList &rules, const QByteArray &extraNodes = {})
    {
        // Each node is one line in YAML's flow style. The tests connect to the port that
        // core.mixedPort() names, not to the 7890 written here.
        QByteArray yaml = "mixed-port: 7890\nproxies:\n";
        QStringList names;
        for (const QString &kind : UpstreamServers::kinds()) {
            yaml += "  - " + upstream->node("n-" + kind, kind) + '\n';
            names.append("n-" + kind);
        }
        // Extra nodes are pasted in as they are, so they need their own "  - " and a line end
        // after the last one. They do not become members of Pick and are reached only by a rule or
        // by a latency test that names them.
        yaml += extraNodes;
        yaml += "proxy-groups:\n  - {name: Pick, type: select, proxies: [" +
                names.join(", ").toUtf8() + ", DIRECT]}\nrules:\n";
        // profile({"MATCH,Pick"}) ends in "rules:" and "  - MATCH,Pick". With an empty list the
        // key stands there without a value, a profile that has to load as well.
        for (const QString &rule : rules)
            yaml += "  - " + rule.toUtf8() + '\n';
        return yaml;
    }

    // The assertion inside leaves only this helper: a refused choice is marked as a failure, but
    // the calling test goes on.
    void choose(const QString &group, const QString &node)
    {
        // An empty string is the answer for success, and a missing answer would read as empty too.
        // The default "no answer" keeps the two apart; the other checks for an empty answer do the
        // same.
        const QJsonValue answer =
            core.call("changeProxy", jsonText({{"group-name", group}, {"proxy-name", node}}));
        ASSERT_EQ(answer.toString("no answer"), QString());
    }

    // Waits until the upstream has logged `count` connections through `kind`.
    static bool upstreamShows(const QString &kind, int count)
    {
        // The upstream's log may come later than the page, hence the wait. It ends as soon as the
        // count is reached or passed, and the comparison after it then turns down a connection too
        // many.
        const bool seen =
            QTest::qWaitFor([&] { return upstream->connectionsThrough(kind) >= count; }, 5000);
        return seen && upstream->connectionsThrough(kind) == count;
    }

    // Adds up what is logged at this moment, without waiting. A test that expects a connection
    // first waits for it with upstreamShows, or the sum could come out one short.
    static int allThroughUpstream()
    {
        int sum = 0;
        for (const QString &kind : UpstreamServers::kinds())
            sum += upstream->connectionsThrough(kind);
        return sum;
    }

    inline static UpstreamServers *upstream = nullptr;
    inline static PageServer *pages = nullptr;
    // Stays empty when the upstream servers started.
    inline static QString startError;
    CoreDriver core;
};

// One core, one profile and one listener serve all the rounds: the choice alone moves the path,
// with no new load in between.
TEST_F(ShippedCoreTest, EachNodeCarriesRequestsOfEveryEntryAndSwitchingMovesThePath)
{
    ASSERT_EQ(core.load(profile({"MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));

    const QJsonObject proxies = objectOf(core.call("getProxies"));
    // Nothing has been chosen yet, so the selector stands on its first member.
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
            // The path names the node kind and the entry, and the page repeats it, so an answer
            // that belongs to another request would be noticed.
            const QByteArray path = "/" + kind.toUtf8() + "/" + ProxyFetch::name(entry);
            const ProxyFetch::Result page =
                ProxyFetch::fetch(entry, core.mixedPort(), "127.0.0.1", pages->port(), path);
            // Fatal, because without a page the checks below would only add failures that say
            // nothing new.
            ASSERT_TRUE(page.ok) << page.error.toStdString();
            EXPECT_EQ(page.status, 200);
            EXPECT_EQ(page.body, "page " + path + " got 0");
            EXPECT_TRUE(upstreamShows(kind, through + 1));
            ++fetched;
        }
    }
    // Every request went through exactly the node that was chosen, none elsewhere.
    EXPECT_EQ(allThroughUpstream(), before + fetched);

    // A refusal is a text that is not empty. No default is given this time, so a missing answer
    // reads as empty and fails the check as well.
    EXPECT_NE(core.call("changeProxy", jsonText({{"group-name", "Pick"}, {"proxy-name", "nobody"}}))
                  .toString(),
              QString());
}

TEST_F(ShippedCoreTest, RulesRouteEachConnectionAsWritten)
{
    struct Case
    {
        // One core goes through all the cases, so each also shows that a newly loaded profile
        // replaces the rules of the one before.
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
        // Types in any case, parts with spaces around them, options after the target.
        {{"domain-suffix, localhost , n-trojan", "MATCH,n-ss"}, "localhost", "trojan"},
        {{"IP-CIDR,10.0.0.0/8,REJECT,no-resolve", "final,n-http"}, "127.0.0.1", "http"},
        {{}, "127.0.0.1", "direct"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.rules.join(" | ") + " for " + c.host).toStdString());
        ASSERT_EQ(core.load(profile(c.rules)), QString());
        // From the second case on the core is listening already; starting again has to answer true
        // then too.
        ASSERT_EQ(core.call("startListener"), QJsonValue(true));
        const int before = allThroughUpstream();
        // For "direct" and "reject" this number is not used; those cases look at the sum over all
        // kinds.
        const int through = upstream->connectionsThrough(c.expected);
        // The plain proxy entry is used because it gives a refusal as an HTTP status, which the
        // test can read.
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
            // The page came and no upstream saw a connection, so the core reached the destination
            // by itself.
            EXPECT_EQ(allThroughUpstream(), before);
        } else {
            // This waits for the log line and so has to come before the sum, which does not wait.
            EXPECT_TRUE(upstreamShows(c.expected, through + 1));
            EXPECT_EQ(allThroughUpstream(), before + 1);
        }
    }
    // The rules the core cannot match were said to be skipped, when the log is on.
    core.call("startLog");
    ASSERT_EQ(core.load(profile({"GEOIP,CN,REJECT", "MATCH,DIRECT"})), QString());
    // What the core pushes is JSON text, in which a quote inside a string has a backslash before
    // it; the text searched for includes that backslash.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return core.pushed().join('\n').contains("GEOIP,CN,REJECT\\\" skipped"); }, 3000))
        << core.pushed().join('\n').toStdString();
}

TEST_F(ShippedCoreTest, DelayIsTimedThroughTheNodeAndFailsAsMinusOne)
{
    // Servers of its own, since this test stops them halfway. Stopping the shared ones would break
    // the tests that follow.
    UpstreamServers own;
    QString error;
    ASSERT_TRUE(own.start(&error)) << error.toStdString();
    const QByteArray extra =
        "  - " + own.node("own-ss", "ss") + "\n  - " + own.node("own-trojan", "trojan") +
        "\n  - {name: silent, type: ss, server: 127.0.0.1, port: " +
        QByteArray::number(pages->silentPort()) + ", cipher: aes-128-gcm, password: x}\n";
    ASSERT_EQ(core.load(profile({"MATCH,DIRECT"}, extra)), QString());
    const QString url = QStringLiteral("http://127.0.0.1:%1/generate").arg(pages->port());

    // Gives the measured milliseconds, -1 when the core reports a failure and -2 when the answer
    // holds no number. The call waits 6000 ms, longer than the longest limit passed in, so that
    // the core's own time-out comes first.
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
    // One request for each of the five names: every delay was really measured, and none took more
    // than a single fetch.
    EXPECT_EQ(pages->requests(), requestsBefore + 5);

    // A server that accepts and never answers: the time-out.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(delay("silent", 600), -1);
    // The lower bound shows that the failure came from waiting and not from a refusal at once. It
    // lies below the 600 ms asked for, to leave room for inexact timers.
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(delay("REJECT", 600), -1);

    own.stop();
    // The same two nodes answered above, so their failure now comes from the stopped servers. The
    // last check, through a shared server, shows that the core and its engine still measure.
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
        // The counters go back to zero for each entry; otherwise the second round would include
        // the bytes of the first.
        core.call("resetTraffic");
        // The two directions carry different amounts, 300000 up and 500000 down, so counters that
        // were swapped would show.
        const QByteArray upload(300000, 'u');
        const ProxyFetch::Result page = ProxyFetch::fetch(entry, core.mixedPort(), "127.0.0.1",
                                                          pages->port(), "/bytes/500000", upload);
        ASSERT_TRUE(page.ok) << page.error.toStdString();
        ASSERT_EQ(page.body.size(), 500000);
        const QJsonObject total = objectOf(core.call("getTotalTraffic"));
        // Compared with what the client itself counted and not with the sizes of the bodies, since
        // the HTTP heads pass through the tunnel too. The numbers have to agree to the byte.
        EXPECT_EQ(total.value("up").toInteger(), page.sent);
        EXPECT_EQ(total.value("down").toInteger(), page.received);
        // The rate sample: what passed since the last sample.
        EXPECT_EQ(objectOf(core.call("getTraffic")), total);
        // The sample before took everything since the reset, and nothing has passed since then, so
        // this one is zero both ways.
        EXPECT_EQ(objectOf(core.call("getTraffic")), QJsonObject({{"up", 0}, {"down", 0}}));
    }
}

TEST_F(ShippedCoreTest, CloseConnectionsEndsOpenTunnelsAndThePortStays)
{
    ASSERT_EQ(core.load(profile({"MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    // A tunnel to the silent port carries nothing and does not end by itself, so an end seen later
    // is the core's doing. This one is opened through the first node, the next one directly, so
    // both kinds of path are covered.
    std::unique_ptr<QTcpSocket> viaNode =
        ProxyFetch::openTunnel(core.mixedPort(), "127.0.0.1", pages->silentPort());
    choose("Pick", "DIRECT");
    std::unique_ptr<QTcpSocket> direct =
        ProxyFetch::openTunnel(core.mixedPort(), "127.0.0.1", pages->silentPort());
    ASSERT_TRUE(viaNode && direct);
    // The switch to DIRECT holds for new connections; a tunnel that was open before it stays open
    // on its old path.
    EXPECT_FALSE(viaNode->waitForDisconnected(200));

    EXPECT_EQ(core.call("closeConnections"), QJsonValue(true));
    // The end may have arrived while the call's answer was awaited. Waiting for a disconnect on a
    // socket that is already unconnected returns false, so the state is looked at first.
    EXPECT_TRUE(viaNode->state() == QAbstractSocket::UnconnectedState ||
                viaNode->waitForDisconnected(5000));
    EXPECT_TRUE(direct->state() == QAbstractSocket::UnconnectedState ||
                direct->waitForDisconnected(5000));
    EXPECT_TRUE(
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/after")
            .ok);

    // Closing the connections left the port open, as the fetch above shows; only stopping the
    // listener closes it.
    EXPECT_EQ(core.call("stopListener"), QJsonValue(true));
    EXPECT_FALSE(
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/").ok);
}

TEST_F(ShippedCoreTest, AClientThatLeavesMidTransferLeavesTheCoreServing)
{
    ASSERT_EQ(core.load(profile({"MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    for (const QString &node : {QStringLiteral("n-ss"), QStringLiteral("DIRECT")}) {
        SCOPED_TRACE(node.toStdString());
        choose("Pick", node);
        for (int round = 0; round < 3; ++round) {
            std::unique_ptr<QTcpSocket> tunnel =
                ProxyFetch::openTunnel(core.mixedPort(), "127.0.0.1", pages->port());
            ASSERT_TRUE(tunnel);
            // Fifty million bytes are far more than can have passed when the first ones arrive, so
            // the abort below falls into the middle of the transfer.
            tunnel->write("GET /bytes/50000000 HTTP/1.1\r\nHost: x\r\n\r\n");
            ASSERT_TRUE(tunnel->waitForReadyRead(5000));
            tunnel->abort();
        }
        EXPECT_EQ(core.call("getIsInit"), QJsonValue(true));
        EXPECT_TRUE(
            ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/on")
                .ok);
    }
    // A core that had crashed and been started again would be another process; this is the one
    // from SetUp, still running.
    EXPECT_EQ(core.process().state(), QProcess::Running);
}

TEST_F(ShippedCoreTest, ValidateConfigNamesWhatItCannotRun)
{
    // A node that is valid, so that in the cases which use it the error comes from the thing the
    // case is about.
    const QByteArray node = upstream->node("a", "ss");
    struct Case
    {
        QByteArray yaml;
        QString error; // a part of the answer; empty: accepted
    };
    // Naming a node that does not exist is an error, but naming one the core had to leave out is
    // not: in the case with vless, the group h and the last rule both mention the skipped v, and
    // the profile is still accepted.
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
        // Rules are texts wherever they come from: an item that is none has no target, an alias
        // stands for its text, and a list with an anchor is read like any other.
        {"proxies:\n  - " + node + "\nrules:\n  - {MATCH: a}\n", "no target"},
        {"far: &far MATCH,elsewhere\nproxies:\n  - " + node +
             "\nrules:\n  - DOMAIN,x.test,a\n"
             "  - *far\n",
         "\"elsewhere\" not found"},
        {"proxies:\n  - " + node + "\nrules: &all\n  - MATCH,elsewhere\n",
         "\"elsewhere\" not found"},
        // Texts with quotes, backslashes, tabs and letters beyond ASCII come through whole.
        {"proxies:\n  - " + node + "\nrules:\n  - 'MATCH,q\"b\\\t\u00e9\u4e2d\U0001F600'\n",
         QString::fromUtf8("\"q\"b\\\t\u00e9\u4e2d\U0001F600\" not found")},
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
        // Should the core not reply, "no answer" fails the case either way: it is not empty, and
        // none of the expected parts occurs in it.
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
    // On shutdown the core can end its engine itself. After SIGKILL it runs no more code, so the
    // engine has to end without its help.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "core killed" : "shutdown");
        // Each round ends its core, so each gets a new one and the fixture's core is left alone.
        CoreDriver own;
        ASSERT_TRUE(own.start());
        ASSERT_EQ(own.load(profile({"MATCH,Pick"})), QString());
        QList<qint64> engines;
        // The engine is started after the load without a listener being asked for, and it takes a
        // moment to appear. Its process numbers are kept now, since the list of children goes away
        // with the core.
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

TEST_F(ShippedCoreTest, HostileProfilesGetAnErrorAndTheCoreStillAnswers)
{
    // Nine levels of ten aliases each: a billion values once expanded, in about 450 bytes.
    QByteArray bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    // Level 1 becomes "a1: &a1 [*a0, *a0, ...]" with ten aliases, level 2 refers to a1 in the same
    // way, and so on up to a8. An anchor has to be defined before it is used, hence the order from
    // the bottom up.
    for (int level = 1; level < 9; ++level) {
        const QByteArray name = "a" + QByteArray::number(level);
        const QByteArray below = "*a" + QByteArray::number(level - 1);
        bomb += name + ": &" + name + " [" + below;
        // Starts at 1 because the first alias is already written, which makes ten in all.
        for (int i = 1; i < 10; ++i)
            bomb += ", " + below;
        bomb += "]\n";
    }
    const QByteArray node = upstream->node("a", "ss");
    struct Case
    {
        const char *what;
        QByteArray yaml;
        QString error; // a part of the answer
    };
    // The 100000 open brackets would exhaust the stack of a reader that calls itself for each
    // level without a limit. Group members given as a mapping are the one case here that is
    // accepted, so its expected text is empty.
    const QList<Case> cases{
        {"alias bomb", bomb, "profile too large"},
        {"alias bomb under proxies", bomb + "proxies: [*a8]\n", "profile too large"},
        {"complex key", "? [a, b]\n: c\n", "not a text"},
        {"mapping as key", "{x: 1}: y\n", "not a text"},
        {"complex key in a proxy",
         "proxies:\n  - {name: a, type: ss, server: 127.0.0.1, port: 1, ? [k] : v}\n",
         "not a text"},
        {"deep nesting", "proxies: " + QByteArray(100000, '[') + "\n", "nested deeper"},
        {"unknown alias", "proxies: [*nowhere]\n", "names no anchor"},
        {"proxies not a list", "proxies: 5\n", "\"proxies\" is not a list"},
        {"proxy not a mapping", "proxies: [5]\n", "no name"},
        {"proxy name a list", "proxies:\n  - {name: [a], type: ss}\n", "no name"},
        {"port a mapping",
         "proxies:\n  - {name: a, type: ss, server: 127.0.0.1, port: {p: 1}, cipher: none}\n",
         "no port"},
        {"groups not a list", "proxy-groups: {a: b}\n", "\"proxy-groups\" is not a list"},
        {"group members a mapping",
         "proxies:\n  - " + node +
             "\nproxy-groups:\n  - {name: g, type: select, proxies: {a: "
             "b}}\nrules:\n  - MATCH,g\n",
         ""},
        {"rules not a list", "rules: {a: b}\n", "\"rules\" is not a list"},
        {"rule a list", "rules:\n  - [MATCH, DIRECT]\n", "no target"},
        {"a scalar document", "just text\n", "not a YAML mapping"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        const QString answer =
            core.call("validateConfig", QString::fromUtf8(c.yaml)).toString("no answer");
        if (c.error.isEmpty())
            EXPECT_EQ(answer, QString());
        else
            EXPECT_TRUE(answer.contains(c.error)) << answer.toStdString();
        // The bomb is refused in time only if its aliases are not expanded first; a billion values
        // would take far longer than two seconds.
        EXPECT_LT(clock.elapsed(), 2000);
        // A call after every case shows that the core survived it. The answer is false because
        // validating does not load anything.
        ASSERT_EQ(core.call("getIsInit"), QJsonValue(false));
    }
    // The same through the profile file of an update, and a text past the size limit.
    EXPECT_TRUE(core.load(bomb).contains("profile too large"));
    EXPECT_TRUE(core.load("? [a, b]\n: c\n").contains("not a text"));
    // One text of 33 MiB, just over the limit, which the answer has to name.
    const QString tooLarge = core.load("x: \"" + QByteArray(33 * 1024 * 1024, 'x') + "\"\n");
    EXPECT_TRUE(tooLarge.contains("profile too large") && tooLarge.contains("32 MiB"))
        << tooLarge.toStdString();
    // True by now, although all three updates above were refused.
    EXPECT_EQ(core.call("getIsInit"), QJsonValue(true));
    EXPECT_EQ(core.process().state(), QProcess::Running);
}

TEST_F(ShippedCoreTest, LargeProfilesAreReadWhileTheChannelAnswers)
{
    QByteArray yaml = "mixed-port: 7890\nproxies:\n";
    // None of these 5000 nodes is ever connected to; they are there to make the profile large and
    // to give the rules names to look up.
    for (int i = 0; i < 5000; ++i)
        yaml += "  - {name: n" + QByteArray::number(i) +
                ", type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: p}\n";
    yaml += "  - " + upstream->node("last", "ss") + "\nrules:\n";
    // The node number wraps around, so each node serves 40 rules: host7 and host5007 both lead to
    // n7.
    for (int i = 0; i < 200000; ++i)
        yaml += "  - DOMAIN-SUFFIX,host" + QByteArray::number(i) + ".test,n" +
                QByteArray::number(i % 5000) + "\n";
    yaml += "  - MATCH,last\n";

    // A small profile goes first, so the core is already set up and listening when the large one
    // arrives and has to replace it.
    ASSERT_EQ(core.load(profile({"MATCH,DIRECT"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    // Sends the update without waiting for its result, which is picked up by this id further down.
    // What comes in between is asked while the update is on its way.
    const QString update = core.beginLoad(yaml);
    // The channel answers at once while the profile is read.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(core.call("getIsInit"), QJsonValue(true));
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(core.reply(update, 30000).toString("no answer"), QString());
    // The same text sent whole for validation: a long line, read as any other.
    EXPECT_EQ(core.call("validateConfig", QString::fromUtf8(yaml), 30000).toString("no answer"),
              QString());
    // A single wrong rule after 200001 good ones is still found, so the text is checked to its
    // very end.
    EXPECT_TRUE(core.call("validateConfig", QString::fromUtf8(yaml + "  - MATCH,nowhere\n"), 30000)
                    .toString("no answer")
                    .contains("\"nowhere\" not found"));

    // The last rule carries the request through the node of the last line.
    const int through = upstream->connectionsThrough("ss");
    // The address matches none of the suffix rules, so the request passes all of them and reaches
    // MATCH. The node "last" leads to the shared ss server, whose counter therefore shows the
    // connection.
    const ProxyFetch::Result page =
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/big");
    ASSERT_TRUE(page.ok) << page.error.toStdString();
    EXPECT_TRUE(upstreamShows("ss", through + 1));
}

TEST_F(ShippedCoreTest, OnlyTheCoreCanUseTheEnginesInbounds)
{
    // The rule for localhost shows the difference between the two ways in: the core's own port
    // refuses that host, while a request put straight into the engine would get past the rules.
    ASSERT_EQ(core.load(profile({"DOMAIN,localhost,REJECT", "MATCH,Pick"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    EXPECT_EQ(ProxyFetch::fetch(Entry::httpProxy, core.mixedPort(), "localhost", pages->port(), "/")
                  .status,
              403);

    QList<qint64> engines;
    QList<quint16> ports;
    // The engine starts in its own time. Its ports are complete once there is at least one for
    // each kind of node.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            engines = childrenOf(core.process().processId());
            ports = engines.isEmpty() ? QList<quint16>{} : listeningPorts(engines.first());
            return ports.size() >= UpstreamServers::kinds().size();
        },
        10000));
    for (const quint16 port : ports) {
        SCOPED_TRACE(port);
        // A client that offers no credentials is turned away, and its request goes nowhere.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(3000));
        // A SOCKS5 greeting that offers one method, 0, which is no authentication. The length is
        // given because the zero byte would otherwise end the text. The answer 5, FF means that
        // none of the offered methods is accepted.
        socket.write(QByteArray("\x05\x01\x00", 3));
        ASSERT_TRUE(socket.waitForReadyRead(3000));
        EXPECT_EQ(socket.read(2), QByteArray("\x05\xff", 2));
        const int before = allThroughUpstream();
        EXPECT_FALSE(
            ProxyFetch::fetch(Entry::socks5, port, "localhost", pages->port(), "/around").ok);
        // Not only did the fetch fail, the request did not reach an upstream server either.
        EXPECT_EQ(allThroughUpstream(), before);
    }
    // The core itself still goes through them.
    const ProxyFetch::Result page =
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/core");
    EXPECT_TRUE(page.ok) << page.error.toStdString();
}

TEST_F(ShippedCoreTest, TheNodePasswordsNeverLieInAFile)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "core killed" : "shutdown");
        QTemporaryDir temporary;
        CoreDriver own;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Temporary files go where TMPDIR points, so a folder that is empty at the start shows
        // each one that is left in it.
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        own.process().setProcessEnvironment(environment);
        ASSERT_TRUE(own.start());
        ASSERT_EQ(own.load(profile({"MATCH,Pick"})), QString());
        ASSERT_EQ(own.call("startListener"), QJsonValue(true));
        // A page through a node proves that the engine is up and has its configuration, passwords
        // included, so the search below comes at the moment when a file would be there.
        ASSERT_TRUE(ProxyFetch::fetch(Entry::socks5, own.mixedPort(), "127.0.0.1", pages->port(),
                                      "/running")
                        .ok);
        EXPECT_EQ(filesUnder(temporary.path()), QStringList());
        const QList<qint64> engines = childrenOf(own.process().processId());
        ASSERT_FALSE(engines.isEmpty());
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(engines.first()));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        // No argument names a JSON file, so the configuration reached the engine in another way
        // than through a file named like that.
        EXPECT_FALSE(commandLine.readAll().contains(".json"));
        if (killed)
            ::kill(pid_t(own.process().processId()), SIGKILL);
        else
            own.call("shutdown");
        EXPECT_TRUE(own.process().state() == QProcess::NotRunning ||
                    own.process().waitForFinished(5000));
        // Looked at again after the end. A killed core could not have tidied up, so anything it
        // had written would still be lying here.
        EXPECT_EQ(filesUnder(temporary.path()), QStringList());
    }
}

TEST_F(ShippedCoreTest, AConnectionWaitingForItsUpstreamHoldsABoundedAmount)
{
    // An engine that takes its configuration and never says it started.
    QTemporaryDir folder;
    CoreDriver own;
    // The script reads its standard input to the end, so that the core can hand over the whole
    // configuration. The exec makes sleep take the shell's place; otherwise it would be a further
    // process, which could outlive the shell.
    useEngine(own, engineScript(folder, "cat > /dev/null\nexec sleep 600\n"));
    ASSERT_TRUE(own.start());
    // The rule has to lead to a node: a direct connection would not wait for the engine.
    ASSERT_EQ(own.load(profile({"MATCH,n-ss"})), QString());
    ASSERT_EQ(own.call("startListener"), QJsonValue(true));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, own.mixedPort());
    ASSERT_TRUE(client.waitForConnected(3000));
    client.write("CONNECT 127.0.0.1:80 HTTP/1.1\r\n\r\n");
    const QByteArray chunk(1024 * 1024, 'u');
    // 64 MiB, well above the bound checked below, so a core that went on reading without end would
    // exceed it clearly.
    const qint64 offered = 64 * qint64(chunk.size());
    qint64 written = 0;
    // Writes until the core stops taking bytes (or took them all).
    while (written < offered) {
        // At most about 4 MiB wait in the client's own buffer. Above that the test lets it drain
        // before adding more, which makes it notice when nothing is taken any longer.
        if (client.bytesToWrite() < 4 * chunk.size()) {
            client.write(chunk);
            written += chunk.size();
        } else if (!client.waitForBytesWritten(1000)) {
            // A whole second without a byte written means that the core has stopped reading.
            break;
        }
    }
    // What still lies in the client's buffer was only handed to Qt. Without it, the rest is what
    // the system and the core accepted.
    const qint64 taken = written - client.bytesToWrite();
    // The socket buffers of the system take a few megabytes; the core itself a quarter of one.
    EXPECT_LT(taken, 24 * 1024 * 1024);
    EXPECT_EQ(own.call("getIsInit"), QJsonValue(true));
}

TEST_F(ShippedCoreTest, AnEngineThatFailsAnswersEveryoneWhoWaitedForIt)
{
    // An engine that never says it started, and ends with an error once told.
    QTemporaryDir folder;
    // The script looks for this file every 0.05 seconds and fails once it exists, so the test
    // decides when the engine ends.
    const QString trigger = folder.filePath(QStringLiteral("fail"));
    CoreDriver own;
    useEngine(own, engineScript(folder, "cat > /dev/null\nwhile [ ! -e '" + trigger.toUtf8() +
                                            "' ]; do sleep 0.05; done\necho 'broken'\nexit 1\n"));
    ASSERT_TRUE(own.start());
    ASSERT_EQ(own.load(profile({"MATCH,n-ss"})), QString());
    ASSERT_EQ(own.call("startListener"), QJsonValue(true));

    // Sent without waiting, so that this latency test and the connection below both hang on the
    // same starting engine.
    const QString delayRequest = own.send(
        "asyncTestDelay",
        jsonText({{"proxy-name", "n-ss"},
                  {"timeout", 5000},
                  {"test-url", QStringLiteral("http://127.0.0.1:%1/").arg(pages->port())}}));
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, own.mixedPort());
    ASSERT_TRUE(waiting.waitForConnected(3000));
    waiting.write("CONNECT 127.0.0.1:80 HTTP/1.1\r\n\r\n");
    // Nothing is refused yet, and the channel answers meanwhile.
    EXPECT_FALSE(waiting.waitForReadyRead(300));
    EXPECT_EQ(own.call("getIsInit"), QJsonValue(true));

    // Creating the file is the signal; the file object is temporary and closes at the end of the
    // statement.
    QFile(trigger).open(QIODevice::WriteOnly);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(objectOf(own.reply(delayRequest, 6000)).value("value").toInt(0), -1);
    // The latency test was allowed 5000 ms, so an answer within 3000 comes from the engine's end
    // and not from its time-out. The default 0 above keeps a missing value from passing as -1.
    EXPECT_LT(clock.elapsed(), 3000);
    // The refusal may already have arrived while the other answer was awaited, and waiting for
    // more would then fail, so the bytes at hand are checked first.
    ASSERT_TRUE(waiting.bytesAvailable() > 0 || waiting.waitForReadyRead(3000));
    EXPECT_TRUE(waiting.readAll().startsWith("HTTP/1.1 403"));

    // Later requests are answered at once too.
    clock.restart();
    EXPECT_EQ(objectOf(own.call("asyncTestDelay",
                                jsonText({{"proxy-name", "n-ss"}, {"timeout", 5000}}), 6000))
                  .value("value")
                  .toInt(0),
              -1);
    EXPECT_EQ(ProxyFetch::fetch(Entry::httpProxy, own.mixedPort(), "127.0.0.1", pages->port(), "/")
                  .status,
              403);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(ShippedCoreTest, ALatencyTestWaitingForAStartingEngineIsAnsweredWithinItsTimeLimit)
{
    // The engine takes longer to start than the test may last: the test fails in its own time,
    // and the next one, with the engine up, measures.
    QTemporaryDir folder;
    CoreDriver own;
    // The script hands its arguments on and leaves its input unread, so v2ray gets both as if the
    // core had started it directly.
    useEngine(own, engineScript(folder, "sleep 2.5\nexec v2ray \"$@\"\n"));
    ASSERT_TRUE(own.start());
    ASSERT_EQ(own.load(profile({"MATCH,DIRECT"})), QString());
    const QString url = QStringLiteral("http://127.0.0.1:%1/generate").arg(pages->port());
    auto delay = [&](int timeout) {
        return objectOf(
                   own.call(
                       "asyncTestDelay",
                       jsonText({{"proxy-name", "n-ss"}, {"timeout", timeout}, {"test-url", url}}),
                       6000))
            .value("value")
            .toInt(-2);
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(delay(700), -1);
    // The engine needs at least 2500 ms, so an answer before 2000 cannot have waited for it.
    EXPECT_LT(clock.elapsed(), 2000);
    // The limit now covers what is left of the start, about 1.8 seconds, and the measurement after
    // it.
    EXPECT_GE(delay(5000), 0);
}

TEST_F(ShippedCoreTest, AnEngineWhosePortWasTakenStartsAgainOnOthers)
{
    // The first start finds a port taken, as when another program took it since it was chosen.
    QTemporaryDir folder;
    // Tells the first run from later ones: the first finds no such file, makes it, reports the
    // taken port and ends; the next finds it and becomes the real v2ray.
    const QString mark = folder.filePath(QStringLiteral("ran"));
    CoreDriver own;
    useEngine(own,
              engineScript(folder, "if [ ! -e '" + mark.toUtf8() + "' ]; then\n  touch '" +
                                       mark.toUtf8() +
                                       "'\n  cat > /dev/null\n  echo 'Failed to start: listen tcp "
                                       "127.0.0.1:1: bind: address already in use'\n  exit 255\n"
                                       "fi\nexec v2ray \"$@\"\n"));
    ASSERT_TRUE(own.start());
    ASSERT_EQ(own.load(profile({"MATCH,n-vmess"})), QString());
    ASSERT_EQ(own.call("startListener"), QJsonValue(true));
    const int through = upstream->connectionsThrough("vmess");
    // Sent while the engine may still be failing its first start; the request has to wait through
    // both starts and then succeed.
    const ProxyFetch::Result page =
        ProxyFetch::fetch(Entry::socks5, own.mixedPort(), "127.0.0.1", pages->port(), "/again");
    ASSERT_TRUE(page.ok) << page.error.toStdString();
    // Without this check the test would also pass if the failing first run had not taken place.
    EXPECT_TRUE(QFile::exists(mark));
    EXPECT_TRUE(upstreamShows("vmess", through + 1));
}

TEST_F(ShippedCoreTest, NodesGroupsAndPortsTheCoreCannotUseAreHandledAlike)
{
    // Nodes on ports no server can have are left out like other nodes the core cannot run.
    const QByteArray badPorts =
        "  - {name: zero, type: ss, server: 127.0.0.1, port: 0, cipher: none, password: p}\n"
        "  - {name: high, type: ss, server: 127.0.0.1, port: 70000, cipher: none, password: p}\n";
    // Comes before the load, because the messages about skipped nodes arise while the profile is
    // read.
    core.call("startLog");
    ASSERT_EQ(core.load(profile({"MATCH,Pick"}, badPorts)), QString());
    const QJsonObject proxies = objectOf(core.call("getProxies"));
    EXPECT_FALSE(proxies.contains("zero"));
    EXPECT_FALSE(proxies.contains("high"));
    EXPECT_TRUE(proxies.contains("n-ss"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return core.pushed().join('\n').contains("\\\"high\\\" skipped"); }, 3000));

    // A group that chooses by delay says so to a choice, and keeps its own.
    const QString url = QStringLiteral("http://127.0.0.1:%1/one").arg(pages->port());
    const QString other = QStringLiteral("http://127.0.0.1:%1/other").arg(pages->port());
    QByteArray yaml = profile({"MATCH,Auto"});
    const QByteArray group = "proxy-groups:\n  - {name: Auto, type: url-test, url: '" +
                             url.toUtf8() + "', proxies: [n-ss, n-vmess]}\n";
    // The builder writes only the selector, so the heading is replaced by itself plus the new
    // group. Auto then stands first and Pick follows unchanged.
    yaml.replace("proxy-groups:\n", group);
    ASSERT_EQ(core.load(yaml), QString());
    auto now = [&] {
        return objectOf(core.call("getProxies")).value("Auto").toObject().value("now").toString();
    };
    // No delay has been measured yet, so the group stands on its first member.
    EXPECT_EQ(now(), "n-ss");
    EXPECT_NE(
        core.call("changeProxy", jsonText({{"group-name", "Auto"}, {"proxy-name", "n-vmess"}}))
            .toString(),
        QString());
    EXPECT_EQ(now(), "n-ss");
    // It chooses by the delays of its own test address only.
    auto measure = [&](const QString &name, const QString &address) {
        return objectOf(
                   core.call(
                       "asyncTestDelay",
                       jsonText({{"proxy-name", name}, {"timeout", 5000}, {"test-url", address}}),
                       6000))
            .value("value")
            .toInt(-2);
    };
    // A delay exists for n-vmess now, but for another address, and the group does not move.
    ASSERT_GE(measure("n-vmess", other), 0);
    EXPECT_EQ(now(), "n-ss");
    // Now n-vmess is the only member with a delay for the group's own address. However slow it
    // was, it wins over n-ss, which has none, so the outcome does not depend on speed.
    ASSERT_GE(measure("n-vmess", url), 0);
    EXPECT_EQ(now(), "n-vmess");

    // Without a valid mixed port in the configuration or the profile, the default is 7790.
    CoreDriver own;
    ASSERT_TRUE(own.start());
    // Zero is no usable port and neither is the 99999 of the profile, which lies above 65535, so
    // both sources fail.
    own.setMixedPort(0);
    own.call("startLog");
    ASSERT_EQ(own.load("mixed-port: 99999\n"), QString());
    // The result is not looked at, since it depends on whether 7790 is free on this machine; what
    // counts is that the log names this port.
    own.call("startListener");
    EXPECT_TRUE(QTest::qWaitFor([&] { return own.pushed().join('\n').contains("7790"); }, 3000))
        << own.pushed().join('\n').toStdString();
    own.call("stopListener");
}

TEST_F(ShippedCoreTest, AMixedPortInUseIsAnErrorNamingIt)
{
    QTcpServer other;
    // Port 0 lets the system pick a free one, which this server then occupies until the end of the
    // test.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    core.call("startLog");

    // Starting the listener there fails, and the log says why.
    core.setMixedPort(other.serverPort());
    // Nothing is listening yet, so the taken port does not disturb the load; it shows when the
    // listener is started.
    ASSERT_EQ(core.load(profile({"MATCH,DIRECT"})), QString());
    EXPECT_EQ(core.call("startListener"), QJsonValue(false));
    const QString port = QString::number(other.serverPort());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return core.pushed().join('\n').contains("mixed port " + port + " cannot"); }, 3000));

    // Moving a listening core there fails with the port named, and the old port still listens.
    CoreDriver own;
    ASSERT_TRUE(own.start());
    ASSERT_EQ(own.load(profile({"MATCH,DIRECT"})), QString());
    ASSERT_EQ(own.call("startListener"), QJsonValue(true));
    // Kept because the driver names the new port from the next line on, while the last check needs
    // the old one.
    const quint16 before = own.mixedPort();
    own.setMixedPort(other.serverPort());
    const QString answer = own.load(profile({"MATCH,DIRECT"}));
    EXPECT_TRUE(answer.contains(port)) << answer.toStdString();
    EXPECT_TRUE(ProxyFetch::fetch(Entry::socks5, before, "127.0.0.1", pages->port(), "/still").ok);
}

TEST_F(ShippedCoreTest, AWayThatEndsIsPassedOnAndAnIdleHalfClosedConnectionCloses)
{
    ASSERT_EQ(core.load(profile({"MATCH,DIRECT"})), QString());
    ASSERT_EQ(core.call("startListener"), QJsonValue(true));
    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, 0));
    for (const bool clientFirst : {true, false}) {
        SCOPED_TRACE(clientFirst ? "the client ends its way" : "the destination ends its way");
        std::unique_ptr<QTcpSocket> tunnel =
            ProxyFetch::openTunnel(core.mixedPort(), "127.0.0.1", destination.serverPort());
        ASSERT_TRUE(tunnel);
        ASSERT_TRUE(destination.waitForNewConnection(5000));
        // The server owns the sockets it hands out. This one is deleted at the end of each round,
        // before the server, so it is not deleted twice.
        const std::unique_ptr<QTcpSocket> accepted(destination.nextPendingConnection());
        const int client = takeDescriptor(*tunnel);
        const int server = takeDescriptor(*accepted);
        // The same steps run in both directions: first is the side that ends its way, second the
        // one that is still free to answer.
        const int first = clientFirst ? client : server;
        const int second = clientFirst ? server : client;

        // The end of one way reaches the other side, which may still answer.
        ASSERT_EQ(::shutdown(first, SHUT_WR), 0);
        EXPECT_TRUE(endsWithin(second, 5000));
        // MSG_NOSIGNAL turns a connection closed too early into a failed check; without it the
        // signal SIGPIPE would end the whole test program.
        ASSERT_EQ(::send(second, "answer", 6, MSG_NOSIGNAL), 6);
        EXPECT_EQ(receive(first, 6, 5000), QByteArray("answer"));
        // The other side then neither sends nor closes: the core lets the connection go.
        EXPECT_TRUE(endsWithin(first, 20000));
        ::close(client);
        ::close(server);
    }
    EXPECT_TRUE(
        ProxyFetch::fetch(Entry::socks5, core.mixedPort(), "127.0.0.1", pages->port(), "/after")
            .ok);
}

} // namespace
