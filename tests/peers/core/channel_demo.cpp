// Runs the client's core channel against the stand-in core that lies beside this program: starts
// it, sends a few requests, prints the replies, shuts the core down and exits.
#include "core_bridge/core_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace talv;

namespace {

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CoreService service;
    print(QStringLiteral("core channel on 127.0.0.1:%1, core %2")
              .arg(service.port())
              .arg(QDir::toNativeSeparators(service.corePath())));

    int exitCode = 1;
    QTimer::singleShot(10000, &app, [] {
        print(QStringLiteral("no answer from the core in time"));
        QCoreApplication::exit(1);
    });

    // Each step starts when the one before has ended.
    QObject::connect(&service, &CoreService::connected, &app, [&] {
        print(QStringLiteral("core connected"));
        service.initClash(QDir::homePath()).then(&app, [&](bool initialised) {
            print(QStringLiteral("initClash      -> %1").arg(initialised ? "true" : "false"));
            service.getProxies().then(&app, [&](const QString &proxies) {
                print(QStringLiteral("getProxies     -> %1").arg(proxies));
                service.getTraffic().then(&app, [&](const QString &traffic) {
                    print(QStringLiteral("getTraffic     -> %1").arg(traffic));
                    service.asyncTestDelay(QStringLiteral("香港 01"), QString())
                        .then(&app, [&](const QString &delay) {
                            print(QStringLiteral("asyncTestDelay -> %1").arg(delay));
                            service.stopCore(&app, [&](const Result<> &) {
                                print(QStringLiteral("core stopped"));
                                service.destroy();
                                exitCode = 0;
                                QCoreApplication::exit(0);
                            });
                        });
                });
            });
        });
    });
    app.exec();
    return exitCode;
}
