// The stand-in of the outside HTTP services. It listens on 127.0.0.1 (any free port).
//
//   talv_service_peer          for tests: prints "PORT <n>" and "BLACKHOLE <n>" (a loopback port
//                              whose connects time out) as its first two lines; see PeerServer
//                              for the routes and the control API.
//   talv_service_peer --demo   for running the client by hand: no control API, no helper service;
//                              one account with a fresh random password and a subscription with
//                              the good sample profile. Prints "PORT <n>" and
//                              "ACCOUNT <e-mail> <password>".
#include "black_hole.h"
#include "peer_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>

namespace {

QString randomPassword()
{
    static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 12; ++i)
        password +=
            QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return password;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const bool demo = arguments == QStringList{QStringLiteral("--demo")};
    if (!arguments.isEmpty() && !demo) {
        std::fprintf(stderr, "usage: %s [--demo]\n", argv[0]);
        return 2;
    }

    PeerServer server;
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (demo) {
        const QString email = QStringLiteral("demo@talvero.test");
        const QString password = randomPassword();
        server.closeTestControls();
        server.seedDemo(QString(QStringLiteral("http://127.0.0.1:") + QString::number(port)), email,
                        password);
        std::printf("PORT %u\nACCOUNT %s %s\n", unsigned(port), qPrintable(email),
                    qPrintable(password));
        std::fflush(stdout);
        return app.exec();
    }
    BlackHole blackHole;
    std::printf("PORT %u\nBLACKHOLE %u\n", unsigned(port), unsigned(blackHole.port()));
    std::fflush(stdout);
    return app.exec();
}
