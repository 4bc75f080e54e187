// The proxy core shipped beside the client. Started as
//
//     TALVEROCore <port>
//
// it connects to the client on 127.0.0.1:<port>, answers its requests (one JSON line each) and
// runs the engine (v2ray, or the program $TALV_ENGINE names) as its child.

#include "core_program.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A peer that goes away while the relay writes to it is an error of that write, not the end
    // of the program.
    std::signal(SIGPIPE, SIG_IGN);
    bool ok = false;
    const uint port = argc == 2 ? QByteArray(argv[1]).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "usage: TALVEROCore <port>\n");
        return 2;
    }
    talvcore::CoreProgram core;
    if (!core.connectTo(quint16(port))) {
        std::fprintf(stderr, "TALVEROCore: cannot connect to 127.0.0.1:%u\n", port);
        return 1;
    }
    return app.exec();
}
