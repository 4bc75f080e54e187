// Time from CoreService::startCore to the first answered request, with the stand-in core as our
// child, beside the bare spawn of the same program in the same run: the time until the system
// reports it started, and the time until it reports that nobody listens on the port it was given
// (its own start-up and one connection attempt). Prints the median and the spread of each.
//
//     bench_core_start [runs]
#include "core_bridge/core_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace talv;

namespace {

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

void print(const char *what, const Spread &s, size_t runs)
{
    std::printf("%-44s median %8.2f ms   min %8.2f   max %8.2f   (%zu runs)\n", what, s.median,
                s.low, s.high, runs);
}

// startCore, then one request made at once (it waits for the core's connection): the time until
// its reply is in. -1 when no reply came.
double startToFirstAnswer(CoreService &service)
{
    QElapsedTimer clock;
    QEventLoop loop;
    double elapsed = -1;
    clock.start();
    service.startCore();
    const CoreCall<bool> call = service.getIsInit();
    call.then(&loop, [&](bool) {
        if (call.request()->answered())
            elapsed = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Stopped before the next run, outside the measured span.
    bool stopped = false;
    QEventLoop stopLoop;
    service.stopCore(&stopLoop, [&](const Result<> &) {
        stopped = true;
        stopLoop.quit();
    });
    if (!stopped)
        stopLoop.exec();
    return elapsed;
}

struct SpawnTimes
{
    double started = -1;
    double ended = -1;
};

SpawnTimes bareSpawn(const QString &program, quint16 closedPort)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({QString::number(closedPort)});
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    SpawnTimes times;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::started, &loop,
                     [&] { times.started = double(clock.nsecsElapsed()) / 1e6; });
    // Its first words on standard error: the connection it tried was refused.
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        if (times.ended < 0)
            times.ended = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    clock.start();
    process.start();
    loop.exec();
    process.kill();
    process.waitForFinished(5000);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifndef TALV_CORE_PEER
    std::fprintf(stderr, "built without the stand-in core\n");
    return 1;
#else
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    const QString core = QStringLiteral(TALV_CORE_PEER);

    CoreServiceOptions options;
    options.corePath = core;
    options.startCoreOnConstruction = false;
    CoreService service(std::move(options));
    // The same without the check of who connects, to show what that check costs.
    CoreServiceOptions unchecked;
    unchecked.corePath = core;
    unchecked.startCoreOnConstruction = false;
    unchecked.checkPeer = false;
    CoreService uncheckedService(std::move(unchecked));
    if (service.port() == 0 || uncheckedService.port() == 0) {
        std::fprintf(stderr, "the core server does not listen\n");
        return 1;
    }
    // A port nobody listens on: the bare spawn's connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }

    // One of each first, so the program is in the file cache for all measured runs.
    startToFirstAnswer(service);
    bareSpawn(core, closedPort);

    std::vector<double> firstAnswer;
    std::vector<double> firstAnswerUnchecked;
    std::vector<double> spawnStarted;
    std::vector<double> spawnEnded;
    int failed = 0;
    // Interleaved, so both see the same machine load.
    for (int i = 0; i < runs; ++i) {
        const double t = startToFirstAnswer(service);
        if (t < 0)
            ++failed;
        else
            firstAnswer.push_back(t);
        const double u = startToFirstAnswer(uncheckedService);
        if (u >= 0)
            firstAnswerUnchecked.push_back(u);
        const SpawnTimes spawn = bareSpawn(core, closedPort);
        if (spawn.started >= 0)
            spawnStarted.push_back(spawn.started);
        if (spawn.ended >= 0)
            spawnEnded.push_back(spawn.ended);
    }

    std::printf("core start, stand-in core %s\n", qPrintable(core));
    print("startCore -> first answered request", spreadOf(firstAnswer), firstAnswer.size());
    print("  the same, connecting peer not checked", spreadOf(firstAnswerUnchecked),
          firstAnswerUnchecked.size());
    print("bare spawn -> started", spreadOf(spawnStarted), spawnStarted.size());
    print("bare spawn -> connect refused, reported", spreadOf(spawnEnded), spawnEnded.size());
    const Spread a = spreadOf(firstAnswer);
    const Spread s = spreadOf(spawnEnded);
    if (s.median > 0)
        std::printf("first answer / bare spawn to refused connect (medians): %.2f\n",
                    a.median / s.median);
    if (failed > 0)
        std::printf("%d runs without an answer\n", failed);
    service.destroy();
    uncheckedService.destroy();
    return failed > 0 ? 1 : 0;
#endif
}
