// Round trips through CoreService against the stand-in core, beside the same traffic over a bare
// loopback echo (a QTcpSocket echo server on its own thread), in one run. Prints requests/s and
// p50/p99 latency for both, sequential (one request at a time) and pipelined (a window of
// requests in flight), and the channel's cost as a ratio to the echo.
//
//     bench_core_channel [requests] [window]
#include "core_bridge/core_service.h"
#include "records/action.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#ifdef Q_OS_LINUX
#include <unistd.h>
#endif
#include <deque>
#include <functional>
#include <vector>

using namespace talv;

namespace {

struct Figures
{
    double perSecond = 0;
    double p50Us = 0;
    double p99Us = 0;
    int failed = 0;
    double ownCpuUs = -1;  // this process's CPU time per request
    double coreCpuUs = -1; // the core's CPU time per request
};

// CPU time (user + system) of a process in microseconds; -1 where the system does not tell.
double cpuMicros(qint64 pid)
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Issues one request; calls `done(ok)` when it has ended.
using Issue = std::function<void(std::function<void(bool ok)> done)>;

// Runs `total` requests with at most `window` in flight. `corePid`: the process that answers,
// when it is not this one.
Figures run(const Issue &issue, int total, int window, qint64 corePid = 0)
{
    const double ownBefore = cpuMicros(QCoreApplication::applicationPid());
    const double coreBefore = corePid > 0 ? cpuMicros(corePid) : -1;
    std::vector<qint64> latencies;
    latencies.reserve(size_t(total));
    int issued = 0;
    int completed = 0;
    int failed = 0;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    std::function<void()> next = [&] {
        const qint64 started = clock.nsecsElapsed();
        ++issued;
        issue([&, started](bool ok) {
            latencies.push_back(clock.nsecsElapsed() - started);
            if (!ok)
                ++failed;
            if (++completed == total)
                loop.quit();
            else if (issued < total)
                next(); // requests never end synchronously, so this does not nest
        });
    };
    for (int i = 0; i < std::min(window, total); ++i)
        next();
    if (completed < total)
        loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return double(latencies[std::min(latencies.size() - 1,
                                         size_t(q * double(latencies.size())))]) /
               1e3;
    };
    Figures figures{double(total) / seconds, at(0.50), at(0.99), failed};
    if (ownBefore >= 0)
        figures.ownCpuUs = (cpuMicros(QCoreApplication::applicationPid()) - ownBefore) / total;
    if (coreBefore >= 0)
        figures.coreCpuUs = (cpuMicros(corePid) - coreBefore) / total;
    return figures;
}

// Echoes every line it receives; lives on its own thread.
class EchoServer final : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            while (socket->canReadLine())
                socket->write(socket->readLine());
        });
    }
};

// The client end of the echo: lines come back in order, so callbacks wait in a queue.
class EchoClient
{
public:
    explicit EchoClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
            while (m_socket.canReadLine()) {
                m_socket.readLine();
                auto done = std::move(m_waiting.front());
                m_waiting.pop_front();
                done(true);
            }
        });
    }
    void send(const QByteArray &line, std::function<void(bool)> done)
    {
        m_waiting.push_back(std::move(done));
        m_socket.write(line);
    }

private:
    QTcpSocket m_socket;
    std::deque<std::function<void(bool)>> m_waiting;
};

void print(const char *name, const Figures &f)
{
    std::printf("  %-10s %9.0f req/s   p50 %8.1f us   p99 %8.1f us", name, f.perSecond, f.p50Us,
                f.p99Us);
    if (f.ownCpuUs >= 0)
        std::printf("   cpu/request: client %.1f us", f.ownCpuUs);
    if (f.coreCpuUs >= 0)
        std::printf(", core %.1f us", f.coreCpuUs);
    std::printf("%s\n", f.failed ? "   (some timed out!)" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::max(100, atoi(argv[1])) : 20000;
    const int window = argc > 2 ? std::max(2, atoi(argv[2])) : 64;
    qunsetenv("TALV_CORE_SCRIPT");
    qunsetenv("TALV_CORE_JOURNAL");
    qSetMessagePattern(
        QStringLiteral("%{if-warning}%{message}%{endif}%{if-critical}%{message}%{endif}"));

#ifdef TALV_CORE_PEER
    CoreServiceOptions options;
    options.corePath = QStringLiteral(TALV_CORE_PEER);
    CoreService service(std::move(options));
#else
    CoreService service; // the core beside this program
#endif
    {
        QEventLoop wait;
        QObject::connect(&service, &CoreService::connected, &wait, &QEventLoop::quit);
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        if (!service.isConnected())
            wait.exec();
        if (!service.isConnected()) {
            std::fprintf(stderr, "the core did not connect: %s\n", qPrintable(service.corePath()));
            return 1;
        }
    }
    QObject context;
    const Issue channel = [&](std::function<void(bool)> done) {
        auto call = service.getIsInit();
        call.then(&context, [request = call.request().get(), done = std::move(done)](bool) {
            done(request->answered()); // the request is alive while it reports its end
        });
    };

    QThread echoThread;
    auto *echoServer = new EchoServer;
    echoServer->listen(QHostAddress::LocalHost, 0);
    const quint16 echoPort = echoServer->serverPort();
    echoServer->moveToThread(&echoThread);
    QObject::connect(&echoThread, &QThread::finished, echoServer, &QObject::deleteLater);
    echoThread.start();
    EchoClient echo(echoPort);
    // A line the size of a request.
    const QByteArray line = Action{ActionMethod::getIsInit,
                                   {},
                                   JsonValue(false),
                                   CoreService::makeRequestId(ActionMethod::getIsInit)}
                                .toJson()
                                .toJsonText() +
                            '\n';
    const Issue bare = [&](std::function<void(bool)> done) { echo.send(line, std::move(done)); };

    // Warm both paths up.
    run(channel, 500, window);
    run(bare, 500, window);

    const qint64 corePid = service.childPid();
    const Figures channelSeq = run(channel, total / 4, 1, corePid);
    const Figures bareSeq = run(bare, total / 4, 1);
    const Figures channelPipe = run(channel, total, window, corePid);
    const Figures barePipe = run(bare, total, window);

    std::printf("core channel vs bare loopback echo (%d sequential, %d pipelined, window %d)\n",
                total / 4, total, window);
    std::printf(" sequential\n");
    print("channel", channelSeq);
    print("bare echo", bareSeq);
    std::printf(" pipelined\n");
    print("channel", channelPipe);
    print("bare echo", barePipe);
    std::printf(" ratio channel/echo: sequential %.2fx time per request (p50 %.2fx), "
                "pipelined %.2fx time per request (p50 %.2fx)\n",
                bareSeq.perSecond / channelSeq.perSecond, channelSeq.p50Us / bareSeq.p50Us,
                barePipe.perSecond / channelPipe.perSecond, channelPipe.p50Us / barePipe.p50Us);

    echoThread.quit();
    echoThread.wait();
    QEventLoop stopping;
    service.stopCore(&stopping, [&](const Result<> &) { stopping.quit(); });
    stopping.exec();
    return channelSeq.failed + channelPipe.failed > 0 ? 1 : 0;
}
