// Transfers through the shipped core's mixed port to a local Shadowsocks node (v2ray as the node's
// server on 127.0.0.1), beside the same transfers through the engine used directly (its own SOCKS
// inbound to the same node), in one run: one large download, many parallel downloads with the CPU
// each side spent, and an update of thousands of nodes while a download runs through the core,
// with the core's idle memory after it. Prints the ratios beside their targets.
//
//     bench_core_proxy [megabytes] [connections]
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Serves "SEND <n>\n": n bytes, then the end of the connection. One thread per connection.
class Source
{
public:
    Source()
    {
        // A port of 0 stays in the zeroed address, so the system picks a free port at bind, and
        // getsockname reads back which one it was.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 128);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        // The accept thread starts last, once the socket listens and the port is known, because it
        // uses m_fd from its first step.
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                // Detached threads are not joined by the destructor, so serve is static and gets
                // just the descriptor; it must not touch the Source object, which may be gone
                // while a transfer still runs.
                std::thread([client] { serve(client); }).detach();
            }
        });
    }
    // Shutting the listening socket down makes the blocked accept4 fail, which ends the accept
    // loop. The descriptor is closed after the join, so its number cannot be reused while the
    // thread may still pass it to accept4.
    ~Source()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    // Host byte order, set before the constructor returns, so callers can put it in a request or a
    // rule at once.
    quint16 port = 0;

private:
    // Owns fd and closes it on every path. The command is read byte by byte up to the newline, or
    // up to the end of the connection if that comes first.
    static void serve(int fd)
    {
        QByteArray line;
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
            line.append(c);
        // Skips the five characters of "SEND ": "SEND 4194304" leaves 4194304. A short or
        // unreadable line gives 0, so no bytes are sent and the connection just ends.
        qint64 left = line.mid(5).toLongLong();
        // One block shared by the threads of all connections, which is sound because it is only
        // read after its first initialisation.
        static const QByteArray block(256 * 1024, 'x');
        while (left > 0) {
            const ssize_t n = ::send(fd, block.constData(),
                                     size_t(std::min<qint64>(left, block.size())), MSG_NOSIGNAL);
            // MSG_NOSIGNAL turns a write to a closed connection into an error here, where SIGPIPE
            // would otherwise end the whole program. A partial send is normal, so the count goes
            // down by what was really taken.
            if (n <= 0)
                break;
            left -= n;
        }
        ::shutdown(fd, SHUT_WR);
        // Waits for the other side to close after the end of data was sent. Closing earlier with
        // unread input could reset the connection and cost the receiver its last bytes.
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        ::close(fd);
    }
    int m_fd = -1;
    std::thread m_thread;
};

// Returns a blocking, connected socket that the caller must close, or -1 with nothing left open.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, Nagle's algorithm could hold back a small write such as the SEND line until
    // earlier data is acknowledged, and that wait would show up in the first-byte times.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A stream may hand over a message in pieces, so this loops until all of it is there. On false the
// buffer may be partly filled and the connection is of no further use.
bool readExactly(int fd, char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, buffer + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A connection to the source through a SOCKS5 proxy on `proxyPort` (the core's mixed port or the
// engine's own inbound).
int open(quint16 proxyPort, quint16 sourcePort)
{
    const int fd = connectTo(proxyPort);
    if (fd < 0)
        return -1;
    char reply[10];
    const char request[] = {
        5, 1, 0, 1, 127, 0, 0, 1, char(sourcePort >> 8), char(sourcePort & 0xff)};
    // Greeting and request in one write, as many programs do.
    QByteArray hello("\x05\x01\x00", 3);
    // The lengths are given explicitly because both parts contain zero bytes, which would end a
    // plain C string. Together they make 13 bytes.
    hello.append(request, sizeof request);
    // The two answers are read in turn into the same buffer: 2 bytes for the greeting, then 10 for
    // the request, the size of a reply with an IPv4 address. After both reads reply[1] is the
    // result of the request, where 0 means connected. Reading the exact sizes leaves the stream at
    // the first payload byte.
    if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size() ||
        !readExactly(fd, reply, 2) || !readExactly(fd, reply, 10) || reply[1] != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Milliseconds to receive `bytes` bytes; -1 on failure. `progress`, when given, is raised by
// each read.
double download(quint16 proxyPort, quint16 sourcePort, qint64 bytes, double *firstByteMs = nullptr,
                std::atomic<qint64> *progress = nullptr)
{
    // The clock starts before the connection is made, so both the total and the first-byte time
    // include the connect and the SOCKS exchange.
    QElapsedTimer clock;
    clock.start();
    const int fd = open(proxyPort, sourcePort);
    if (fd < 0)
        return -1;
    const QByteArray command = "SEND " + QByteArray::number(bytes) + "\n";
    ::send(fd, command.constData(), size_t(command.size()), MSG_NOSIGNAL);
    std::vector<char> buffer(256 * 1024);
    qint64 received = 0;
    while (received < bytes) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        // Written at most once, on the first read that brings data. If no byte arrives the
        // caller's value stays, which is how parallel recognises its -1 entries.
        if (received == 0 && firstByteMs)
            *firstByteMs = double(clock.nsecsElapsed()) / 1e6;
        received += n;
        if (progress)
            *progress += n;
    }
    ::close(fd);
    // A transfer cut short counts as a failure and not as a fast download. For that reason a
    // download of a single byte also serves as a test that the whole path to the source works.
    return received == bytes ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// CPU seconds used so far by `pid` and, with `children`, by its children.
double cpuSeconds(qint64 pid, bool children)
{
    // Gives 0 for a process that cannot be read, so a child that ends between the listing and the
    // read does not spoil the sum.
    auto of = [](qint64 p) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            return 0.0;
        const QByteArray text = stat.readAll();
        // The program name in parentheses may itself contain spaces, so splitting starts after the
        // last ')'. The first field is then the process state, and fields 11 and 12 are user and
        // system time in clock ticks: 200 + 50 ticks at 100 per second give 2.5 s.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? double(fields[11].toLongLong() + fields[12].toLongLong()) /
                                        double(::sysconf(_SC_CLK_TCK))
                                  : 0.0;
    };
    double sum = of(pid);
    if (children) {
        // Covers direct children only; a child's own children are not added.
        QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray &child : list.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    sum += of(child.trimmed().toLongLong());
    }
    return sum;
}

// Resident memory of `pid` in MiB.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives this value in kB, so 51200 becomes 50.0 MiB. A process without such a line,
    // like one that cannot be read, yields 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return double(line.mid(6).trimmed().split(' ').value(0).toLongLong()) / 1024.0;
    return 0;
}

// Returns 0 when there is no child or the list cannot be read; residentMiB then finds no such
// process and reports 0 as well.
qint64 firstChild(qint64 pid)
{
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!list.open(QIODevice::ReadOnly))
        return 0;
    return list.readAll().split(' ').value(0).trimmed().toLongLong();
}

// Figures of one batch of simultaneous downloads. The percentiles are in milliseconds and should
// be read together with failed, since a download that got no byte takes part in them as -1.
struct Parallel
{
    double wallMs = 0;
    double cpuSeconds = 0;
    double firstByteP50 = 0;
    double firstByteP90 = 0;
    int failed = 0;
};

// `connections` downloads of `megabytes` each at once; CPU of `pid` (and its children).
Parallel parallel(quint16 proxyPort, quint16 sourcePort, int connections, int megabytes, qint64 pid,
                  bool children)
{
    Parallel result;
    // Each thread writes to its own element, so no lock is needed as long as the vector is not
    // resized while they run.
    std::vector<double> firsts(size_t(connections), -1);
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    // CPU time is sampled before the clock starts and after it is read, so reading /proc does not
    // add to the wall time.
    const double cpuBefore = cpuSeconds(pid, children);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < connections; ++i)
        threads.emplace_back([&, i] {
            // Widening to qint64 before the shift keeps sizes of 2048 MiB and more from
            // overflowing an int.
            if (download(proxyPort, sourcePort, qint64(megabytes) << 20, &firsts[size_t(i)]) < 0)
                ++failed;
        });
    for (std::thread &thread : threads)
        thread.join();
    result.wallMs = double(clock.nsecsElapsed()) / 1e6;
    result.cpuSeconds = cpuSeconds(pid, children) - cpuBefore;
    result.failed = failed;
    std::sort(firsts.begin(), firsts.end());
    // After sorting, 50 connections give index 25 for the median and index 45 for the 90th
    // percentile. At least one connection is required, which main ensures.
    result.firstByteP50 = firsts[firsts.size() / 2];
    result.firstByteP90 = firsts[firsts.size() * 9 / 10];
    return result;
}

// The server closes on return, which frees the port again. Nothing reserves it afterwards, so the
// program meant to use it should be started soon.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The answer's data to one request; undefined when none came within `timeoutMs`.
QJsonValue call(QTcpSocket &channel, const QString &method, const QJsonValue &data,
                int timeoutMs = 10000)
{
    // The method name doubles as the request id, so two calls of the same method must not overlap:
    // their replies could not be told apart.
    const QJsonObject request{{"method", method}, {"data", data}, {"id", method}};
    channel.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // No event loop runs here; waitForReadyRead both sends the pending request and waits for
        // input. The remaining time is kept at 1 ms or more because a negative value would mean
        // waiting without limit.
        while (!channel.canReadLine())
            if (clock.elapsed() > timeoutMs ||
                !channel.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
                return QJsonValue::Undefined;
        const QJsonObject reply = QJsonDocument::fromJson(channel.readLine()).object();
        // Complete lines with another id are read and dropped, so messages the core sends on its
        // own do not disturb the call.
        if (reply.value("id").toString() == method)
            return reply.value("data");
    }
}

// Two forms of answer count as success: true, and an empty string where other text would be an
// error message. The undefined value of a timed-out call is neither, so it counts as refused.
bool accepted(const QJsonValue &answer)
{
    return answer.isBool() ? answer.toBool() : answer.isString() && answer.toString().isEmpty();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Shared by the node's server and the directly used engine, so both run with the same log and
// policy settings and differ only in what comes in and goes out.
QJsonObject engineConfig(const QJsonArray &inbounds, const QJsonArray &outbounds)
{
    return {{"log", QJsonObject{{"loglevel", "none"}}},
            {"policy", QJsonObject{{"levels", QJsonObject{{"0", QJsonObject{{"uplinkOnly", 0}}}}}}},
            {"inbounds", inbounds},
            {"outbounds", outbounds}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the sizes and counts below are
    // positive.
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 256;
    const int connections = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const int parallelMegabytes = 4;
    const int manyNodes = 5000;
    const int manyRuleCount = 200000;
    // Declared before the processes, so it is destroyed after them and the folder is removed once
    // they have ended.
    QTemporaryDir folder;
    // The sources listen first: a port picked below for a server to take is then none of theirs.
    Source source;
    Source sideSource; // reached DIRECT through the core, during the large update

    // The node's server: v2ray with a Shadowsocks inbound.
    const quint16 nodePort = freePort();
    // Method and password must agree in three places: here, in toNode for the engine, and in
    // nodeLine for the core.
    const QJsonObject shadowsocks{{"method", "aes-128-gcm"}, {"password", "bench"}};
    writeFile(folder.filePath("node.json"),
              QJsonDocument(engineConfig(QJsonArray{QJsonObject{{"listen", "127.0.0.1"},
                                                                {"port", nodePort},
                                                                {"protocol", "shadowsocks"},
                                                                {"settings", shadowsocks}}},
                                         QJsonArray{QJsonObject{{"protocol", "freedom"}}}))
                  .toJson());
    // The baseline: the engine used directly, its own SOCKS inbound to the same node.
    const quint16 enginePort = freePort();
    const QJsonObject toNode{
        {"protocol", "shadowsocks"},
        {"settings", QJsonObject{{"servers", QJsonArray{QJsonObject{{"address", "127.0.0.1"},
                                                                    {"port", nodePort},
                                                                    {"method", "aes-128-gcm"},
                                                                    {"password", "bench"}}}}}}};
    writeFile(folder.filePath("engine.json"),
              QJsonDocument(engineConfig(QJsonArray{QJsonObject{
                                             {"listen", "127.0.0.1"},
                                             {"port", enginePort},
                                             {"protocol", "socks"},
                                             {"settings", QJsonObject{{"auth", "noauth"}}}}},
                                         QJsonArray{toNode}))
                  .toJson());
    QProcess node;
    QProcess engine;
    node.start("v2ray", {"-config", folder.filePath("node.json")});
    engine.start("v2ray", {"-config", folder.filePath("engine.json")});
    // A started process may not be listening yet; the retry loop before the measurements covers
    // that. On the early return the QProcess destructors end whichever of the two did start.
    if (!node.waitForStarted() || !engine.waitForStarted()) {
        std::fprintf(stderr, "v2ray does not start\n");
        return 1;
    }

    // The core, with a profile of that one node; a second profile adds thousands of nodes.
    const QByteArray nodeLine =
        "  - {name: node, type: ss, server: 127.0.0.1, port: " + QByteArray::number(nodePort) +
        ", cipher: aes-128-gcm, password: bench}\n";
    // Traffic to the side source bypasses the node, while everything else goes through it. MATCH
    // catches whatever is left and therefore has to stay last.
    const QByteArray rules =
        "rules:\n  - DST-PORT," + QByteArray::number(sideSource.port) + ",DIRECT\n  - MATCH,node\n";
    // The folder must exist first, since opening a file for writing does not create directories.
    // The number in each file name is the profile-id later passed to update.
    QDir(folder.path()).mkpath("profiles");
    writeFile(folder.filePath("profiles/1.yaml"), "proxies:\n" + nodeLine + rules);
    QByteArray many = "proxies:\n" + nodeLine;
    // Starts at 1 because nodeLine is already the first entry: n1 to n4999 and that node make
    // 5000.
    for (int i = 1; i < manyNodes; ++i)
        many += "  - {name: n" + QByteArray::number(i) +
                ", type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: p}\n";
    writeFile(folder.filePath("profiles/2.yaml"), many + rules);
    QByteArray manyRules =
        many + "rules:\n  - DST-PORT," + QByteArray::number(sideSource.port) + ",DIRECT\n";
    // The remainder spreads the rules over names that exist: rule 0 uses n1, rule 4998 uses n4999,
    // and rule 4999 starts again at n1.
    for (int i = 0; i < manyRuleCount; ++i)
        manyRules += "  - DOMAIN-SUFFIX,host" + QByteArray::number(i) + ".example,n" +
                     QByteArray::number(1 + i % (manyNodes - 1)) + "\n";
    writeFile(folder.filePath("profiles/3.yaml"), manyRules + "  - MATCH,node\n");

    QTcpServer control;
    // Listens before the core is started, because the core is the side that connects, to the port
    // given as its argument.
    control.listen(QHostAddress::LocalHost, 0);
    QProcess core;
    core.setStandardOutputFile(QProcess::nullDevice());
    core.start(TALV_SHIPPED_CORE, {QString::number(control.serverPort())});
    if (!control.waitForNewConnection(10000)) {
        std::fprintf(stderr, "the core did not connect\n");
        return 1;
    }
    // The socket belongs to the control server, which deletes it; control has to outlive every
    // call on the channel.
    QTcpSocket *channel = control.nextPendingConnection();
    const quint16 mixedPort = freePort();
    // The parameters travel as JSON text inside a string, not as a nested object. Every profile
    // gets the same mixed port, so downloads can keep using it across updates.
    auto update = [&](const char *profileId) {
        const QJsonObject params{
            {"profile-id", profileId},
            {"config", QJsonObject{{"mixed-port", mixedPort}, {"mode", "rule"}}},
            {"params", QJsonObject{}}};
        return QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
    };
    // The order matters: the folder is announced first, then the profile within it is applied,
    // then the listener is started. The first refusal skips the remaining calls.
    if (!accepted(call(*channel, "initClash", folder.path())) ||
        !accepted(call(*channel, "updateConfig", update("1"))) ||
        !accepted(call(*channel, "startListener", QJsonValue::Null))) {
        std::fprintf(stderr, "the core refused the profile\n");
        return 1;
    }
    // Both engines may still be coming up: the first download waits for them.
    for (int tries = 0; tries < 100 && (download(mixedPort, source.port, 1) < 0 ||
                                        download(enginePort, source.port, 1) < 0);
         ++tries)
        QThread::msleep(50);

    // One large download each way, best of three, the two ways taking turns (the machine is
    // shared: a load that comes and goes meets both alike).
    download(enginePort, source.port, 8 << 20);
    download(mixedPort, source.port, 8 << 20);
    double engineRate = 0;
    double coreRate = 0;
    std::vector<double> roundRatios; // core / engine alone of each round, to show the spread
    for (int round = 0; round < 3; ++round) {
        // A failed download leaves its rate at 0, so it can never become the best of the three.
        double rates[2] = {0, 0};
        for (int way = 0; way < 2; ++way) {
            const double ms =
                download(way == 0 ? enginePort : mixedPort, source.port, qint64(megabytes) << 20);
            // For example, 256 MiB in 500 ms is 512 MiB/s.
            if (ms > 0)
                rates[way] = megabytes / (ms / 1000.0);
        }
        // The two best rates may come from different rounds; roundRatios keeps the rates of one
        // round paired.
        engineRate = std::max(engineRate, rates[0]);
        coreRate = std::max(coreRate, rates[1]);
        // A round in which the engine failed has no ratio and is left out, which also avoids a
        // division by zero.
        if (rates[0] > 0)
            roundRatios.push_back(rates[1] / rates[0]);
    }
    std::sort(roundRatios.begin(), roundRatios.end());
    const Parallel engineMany = parallel(enginePort, source.port, connections, parallelMegabytes,
                                         engine.processId(), false);
    // The core is measured with its children, so the CPU time of a process it runs for the
    // transfers is charged to it. The directly used engine is a single process here.
    const Parallel coreMany =
        parallel(mixedPort, source.port, connections, parallelMegabytes, core.processId(), true);
    // With 50 connections of 4 MiB this is 200 MiB, so 1.5 s of CPU prints as 7.50 ms per MiB.
    const double bytesMany = double(connections) * double(parallelMegabytes << 20);

    std::printf("one download of %d MiB (best of three)\n", megabytes);
    std::printf("  engine alone : %8.1f MiB/s\n", engineRate);
    std::printf("  core         : %8.1f MiB/s\n", coreRate);
    std::printf("  ratio core / engine alone: %.3f (target >= 0.95)\n",
                engineRate > 0 ? coreRate / engineRate : 0.0);
    if (!roundRatios.empty())
        std::printf("  the rounds' own ratios: %.3f to %.3f (a wide spread: a loaded machine)\n",
                    roundRatios.front(), roundRatios.back());
    std::printf("%d parallel downloads of %d MiB\n", connections, parallelMegabytes);
    for (const auto &[name, figures] :
         {std::pair{"engine alone", engineMany}, std::pair{"core        ", coreMany}})
        std::printf("  %s : wall %8.1f ms  CPU %6.2f s = %6.2f ms per MiB  first byte p50 %7.1f "
                    "ms p90 %7.1f ms  failed %d\n",
                    name, figures.wallMs, figures.cpuSeconds,
                    figures.cpuSeconds * 1000.0 / (bytesMany / double(1 << 20)),
                    figures.firstByteP50, figures.firstByteP90, figures.failed);
    std::printf("  wall time ratio core / engine alone: %.3f (target <= 1.15)\n",
                engineMany.wallMs > 0 ? coreMany.wallMs / engineMany.wallMs : 0.0);

    // The large update while a download runs through the core: the answer's time, and the longest
    // time the download saw no byte.
    std::atomic<qint64> progress{0};
    std::atomic<bool> running{true};
    // Downloads 64 MiB again and again so that traffic flows throughout. The flag is checked
    // between downloads only, so joining this thread waits for the current one to finish.
    std::thread side([&] {
        while (running)
            download(mixedPort, sideSource.port, 64 << 20, nullptr, &progress);
    });
    std::thread watch;
    std::atomic<double> longestStallMs{0};
    std::atomic<bool> watching{false};
    // Looks at the byte counter about every half millisecond and keeps the longest time it stood
    // still. The maximum is raised while a stall is still going on, so one that lasts until the
    // end counts too. The short gap while the side thread opens its next connection is also seen
    // as a stall.
    auto stallWatcher = [&] {
        qint64 last = progress;
        QElapsedTimer since;
        since.start();
        while (watching) {
            QThread::usleep(500);
            const qint64 now = progress;
            if (now != last) {
                last = now;
                since.restart();
            } else if (double(since.nsecsElapsed()) / 1e6 > longestStallMs) {
                longestStallMs = double(since.nsecsElapsed()) / 1e6;
            }
        }
    };
    // The stall of a download running alone, for comparison.
    QThread::msleep(300);
    // Must be set before the watcher starts, or its loop could end at once.
    watching = true;
    watch = std::thread(stallWatcher);
    QThread::msleep(1000);
    watching = false;
    watch.join();
    // Copied and reset only after the join, when no watcher can still write to it. The update then
    // starts its own maximum from 0.
    const double quietStallMs = longestStallMs;
    longestStallMs = 0;
    const qint64 beforeUpdate = progress;
    QElapsedTimer clock;
    clock.start();
    watching = true;
    watch = std::thread(stallWatcher);
    const QJsonValue answer = call(*channel, "updateConfig", update("2"), 30000);
    const double answerMs = double(clock.nsecsElapsed()) / 1e6;
    // Counts just the bytes that arrived up to the answer: 100 MiB in 500 ms gives 200 MiB/s.
    const double updateRate =
        double(progress - beforeUpdate) / double(1 << 20) / (answerMs / 1000.0);
    watching = false;
    watch.join();
    running = false;
    side.join();

    std::printf("updateConfig of %d nodes while a download runs through the core\n", manyNodes);
    std::printf("  answered in %.1f ms (%s; the channel's limit is 1000 ms)\n", answerMs,
                accepted(answer) ? "accepted" : "refused or no answer");
    std::printf("  download meanwhile %.1f MiB/s; longest time without a byte %.1f ms (%.1f ms "
                "before the update)\n",
                updateRate, double(longestStallMs), quietStallMs);
    // Idle memory once the engine with every node is up.
    for (int tries = 0; tries < 200 && download(mixedPort, source.port, 1) < 0; ++tries)
        QThread::msleep(50);
    QThread::msleep(500);
    // Looked up only now, so the figure belongs to the child running after the update.
    const qint64 coreEngine = firstChild(core.processId());
    std::printf("  idle memory with %d nodes: core %.1f MiB + engine %.1f MiB\n", manyNodes,
                residentMiB(core.processId()), residentMiB(coreEngine));

    // The same nodes with their rules, read for validation and applied.
    QFile rulesFile(folder.filePath("profiles/3.yaml"));
    rulesFile.open(QIODevice::ReadOnly);
    // The file is read before the clock restarts, so disk time stays out of the figure.
    // validateConfig receives the whole text over the channel, so its time includes encoding and
    // sending it, whereas updateConfig sends only the profile's id.
    const QString rulesText = QString::fromUtf8(rulesFile.readAll());
    clock.restart();
    const QJsonValue validated = call(*channel, "validateConfig", rulesText, 30000);
    const double validateMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    const QJsonValue applied = call(*channel, "updateConfig", update("3"), 30000);
    const double applyMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%d nodes and %d rules (%.1f MiB): validateConfig %.1f ms (%s), updateConfig "
                "%.1f ms (%s)\n",
                manyNodes, manyRuleCount, double(rulesText.toUtf8().size()) / double(1 << 20),
                validateMs, accepted(validated) ? "accepted" : "refused or no answer", applyMs,
                accepted(applied) ? "accepted" : "refused or no answer");
    call(*channel, "shutdown", QJsonValue::Null);
    // Gives the core up to three seconds to end by itself after the shutdown call; if it is still
    // running when main returns, the QProcess destructor kills it.
    core.waitForFinished(3000);
    for (QProcess *process : {&node, &engine}) {
        process->kill();
        process->waitForFinished(3000);
    }
    // Failed downloads, refused updates and missed targets show in the printed text, not in the
    // exit code; only a failed setup returns 1.
    return 0;
}
