// The stand-in of the outside HTTP services for tests. It listens on 127.0.0.1 (any free port)
// and prints "PORT <n>" and "BLACKHOLE <n>" (a loopback port whose connects time out) as its
// first two lines; see PeerServer for the routes and the control API.
#include "black_hole.h"
#include "peer_server.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PeerServer server;
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    BlackHole blackHole;
    std::printf("PORT %u\nBLACKHOLE %u\n", unsigned(port), unsigned(blackHole.port()));
    std::fflush(stdout);
    return app.exec();
}
