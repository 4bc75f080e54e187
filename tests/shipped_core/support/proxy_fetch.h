#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>

namespace talv::test {

// One HTTP request through a mixed port, by blocking sockets, in each of the ways a program may
// ask a proxy: an HTTP request with an absolute URL, an HTTP CONNECT tunnel, or SOCKS5.
class ProxyFetch final
{
public:
    enum class Entry { httpProxy, httpConnect, socks5 };

    struct Result
    {
        bool ok = false; // a whole HTTP answer came
        int status = 0;  // its status, or the proxy's refusal
        QByteArray body;
        QByteArray error;    // what went wrong, for the test's message
        qint64 sent = 0;     // bytes written into the tunnel once it was open
        qint64 received = 0; // bytes read from it
    };

    // POST when `body` is not empty, else GET.
    static Result fetch(Entry entry, quint16 mixedPort, const QString &host, quint16 port,
                        const QByteArray &path, const QByteArray &body = {});

    // Opens a tunnel (CONNECT) to host:port and leaves it open; null when refused.
    static std::unique_ptr<QTcpSocket> openTunnel(quint16 mixedPort, const QString &host,
                                                  quint16 port);

    static const char *name(Entry entry);
};

} // namespace talv::test
