// A transfer through the shipped core's mixed port and a local Shadowsocks node (v2ray as the
// node's server on 127.0.0.1), beside the same transfer straight over loopback, in one run.
// Prints the throughput of one large download and the time to the first byte of new connections
// (p50 / p90), both ways, and the ratios.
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
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 128);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                std::thread([client] { serve(client); }).detach();
            }
        });
    }
    ~Source()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port = 0;

private:
    static void serve(int fd)
    {
        QByteArray line;
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
            line.append(c);
        qint64 left = line.mid(5).toLongLong();
        static const QByteArray block(256 * 1024, 'x');
        while (left > 0) {
            const ssize_t n = ::send(fd, block.constData(),
                                     size_t(std::min<qint64>(left, block.size())), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            left -= n;
        }
        ::shutdown(fd, SHUT_WR);
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        ::close(fd);
    }
    int m_fd = -1;
    std::thread m_thread;
};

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
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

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

// A connection to the source, straight (mixedPort 0) or through the mixed port by SOCKS5.
int open(quint16 mixedPort, quint16 sourcePort)
{
    if (mixedPort == 0)
        return connectTo(sourcePort);
    const int fd = connectTo(mixedPort);
    if (fd < 0)
        return -1;
    char reply[10];
    const char request[] = {
        5, 1, 0, 1, 127, 0, 0, 1, char(sourcePort >> 8), char(sourcePort & 0xff)};
    // Greeting and request in one write, as many programs do.
    QByteArray hello("\x05\x01\x00", 3);
    hello.append(request, sizeof request);
    if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size() ||
        !readExactly(fd, reply, 2) || !readExactly(fd, reply, 10) || reply[1] != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Milliseconds to receive `bytes` bytes; -1 on failure.
double download(quint16 mixedPort, quint16 sourcePort, qint64 bytes, double *firstByteMs = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = open(mixedPort, sourcePort);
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
        if (received == 0 && firstByteMs)
            *firstByteMs = double(clock.nsecsElapsed()) / 1e6;
        received += n;
    }
    ::close(fd);
    return received == bytes ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

struct Figures
{
    double megabytesPerSecond = 0;
    double p50Ms = 0;
    double p90Ms = 0;
};

Figures measure(quint16 mixedPort, quint16 sourcePort, int megabytes, int connections)
{
    Figures figures;
    download(mixedPort, sourcePort, 1 << 20); // warm up
    const double ms = download(mixedPort, sourcePort, qint64(megabytes) << 20);
    figures.megabytesPerSecond = ms > 0 ? megabytes / (ms / 1000.0) : 0;
    std::vector<double> firsts;
    for (int i = 0; i < connections; ++i) {
        double first = -1;
        if (download(mixedPort, sourcePort, 1, &first) > 0)
            firsts.push_back(first);
    }
    std::sort(firsts.begin(), firsts.end());
    if (!firsts.empty()) {
        figures.p50Ms = firsts[firsts.size() / 2];
        figures.p90Ms = firsts[firsts.size() * 9 / 10];
    }
    return figures;
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool call(QTcpSocket &channel, const QString &method, const QJsonValue &data)
{
    const QJsonObject request{{"method", method}, {"data", data}, {"id", method}};
    channel.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    for (;;) {
        while (!channel.canReadLine())
            if (!channel.waitForReadyRead(10000))
                return false;
        const QJsonObject reply = QJsonDocument::fromJson(channel.readLine()).object();
        if (reply.value("id").toString() == method) {
            const QJsonValue value = reply.value("data");
            return value.isBool() ? value.toBool() : value.toString().isEmpty();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 256;
    const int connections = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    QTemporaryDir folder;

    // The node's server: v2ray with a Shadowsocks inbound.
    const quint16 nodePort = freePort();
    const QJsonObject upstream{
        {"log", QJsonObject{{"loglevel", "none"}}},
        {"policy", QJsonObject{{"levels", QJsonObject{{"0", QJsonObject{{"uplinkOnly", 0}}}}}}},
        {"inbounds", QJsonArray{QJsonObject{{"listen", "127.0.0.1"},
                                            {"port", nodePort},
                                            {"protocol", "shadowsocks"},
                                            {"settings", QJsonObject{{"method", "aes-128-gcm"},
                                                                     {"password", "bench"}}}}}},
        {"outbounds", QJsonArray{QJsonObject{{"protocol", "freedom"}}}}};
    QFile config(folder.filePath("upstream.json"));
    config.open(QIODevice::WriteOnly);
    config.write(QJsonDocument(upstream).toJson());
    config.close();
    QProcess node;
    node.start("v2ray", {"-config", config.fileName()});
    if (!node.waitForStarted()) {
        std::fprintf(stderr, "v2ray does not start\n");
        return 1;
    }

    // The core, with a profile of that one node.
    QDir(folder.path()).mkpath("profiles");
    QFile profile(folder.filePath("profiles/1.yaml"));
    profile.open(QIODevice::WriteOnly);
    profile.write("proxies:\n  - {name: node, type: ss, server: 127.0.0.1, port: " +
                  QByteArray::number(nodePort) +
                  ", cipher: aes-128-gcm, password: bench}\nrules:\n  - MATCH,node\n");
    profile.close();
    QTcpServer control;
    control.listen(QHostAddress::LocalHost, 0);
    QProcess core;
    core.setStandardOutputFile(QProcess::nullDevice());
    core.start(TALV_SHIPPED_CORE, {QString::number(control.serverPort())});
    if (!control.waitForNewConnection(10000)) {
        std::fprintf(stderr, "the core did not connect\n");
        return 1;
    }
    QTcpSocket *channel = control.nextPendingConnection();
    const quint16 mixedPort = freePort();
    const QJsonObject update{{"profile-id", "1"},
                             {"config", QJsonObject{{"mixed-port", mixedPort}, {"mode", "rule"}}},
                             {"params", QJsonObject{}}};
    if (!call(*channel, "initClash", folder.path()) ||
        !call(*channel, "updateConfig",
              QString::fromUtf8(QJsonDocument(update).toJson(QJsonDocument::Compact))) ||
        !call(*channel, "startListener", QJsonValue::Null)) {
        std::fprintf(stderr, "the core refused the profile\n");
        return 1;
    }

    Source source;
    // The engine may still be coming up: the first download waits for it.
    for (int tries = 0; tries < 100 && download(mixedPort, source.port, 1) < 0; ++tries)
        QThread::msleep(50);
    const Figures direct = measure(0, source.port, megabytes, connections);
    const Figures proxied = measure(mixedPort, source.port, megabytes, connections);

    std::printf("download of %d MiB, then %d new connections (time to first byte)\n", megabytes,
                connections);
    std::printf("  straight over loopback : %8.1f MiB/s   first byte p50 %6.3f ms  p90 %6.3f ms\n",
                direct.megabytesPerSecond, direct.p50Ms, direct.p90Ms);
    std::printf("  mixed port + ss node   : %8.1f MiB/s   first byte p50 %6.3f ms  p90 %6.3f ms\n",
                proxied.megabytesPerSecond, proxied.p50Ms, proxied.p90Ms);
    std::printf("  throughput ratio (proxied / straight): %.3f\n",
                direct.megabytesPerSecond > 0
                    ? proxied.megabytesPerSecond / direct.megabytesPerSecond
                    : 0.0);
    std::printf("  added latency to first byte (p50): %.3f ms (x%.1f)\n",
                proxied.p50Ms - direct.p50Ms,
                direct.p50Ms > 0 ? proxied.p50Ms / direct.p50Ms : 0.0);

    call(*channel, "shutdown", QJsonValue::Null);
    core.waitForFinished(3000);
    node.kill();
    node.waitForFinished(3000);
    return 0;
}
