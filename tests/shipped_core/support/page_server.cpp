#include "page_server.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talv::test {

namespace {

int listenOnLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return fd;
}

// Reads some bytes, waiting at most 10 s; 0 at the end or on error.
ssize_t readSome(int fd, char *buffer, size_t size)
{
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 10000) <= 0)
        return 0;
    const ssize_t n = ::recv(fd, buffer, size, 0);
    return n < 0 ? 0 : n;
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

PageServer::PageServer()
{
    m_listener = listenOnLoopback(&m_port);
    m_silent = listenOnLoopback(&m_silentPort);
    m_acceptor = std::thread([this] { serve(); });
}

PageServer::~PageServer()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    for (std::thread &handler : m_handlers)
        handler.join();
    ::close(m_listener);
    ::close(m_silent);
}

void PageServer::serve()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_handlers.emplace_back([this, fd] {
            answer(fd);
            ::close(fd);
        });
    }
}

void PageServer::answer(int fd)
{
    QByteArray input;
    char buffer[64 * 1024];
    qsizetype headEnd;
    while ((headEnd = input.indexOf("\r\n\r\n")) < 0) {
        const ssize_t n = readSome(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        input.append(buffer, n);
    }
    const QByteArray head = input.left(headEnd);
    qsizetype bodyLength = 0;
    for (const QByteArray &line : head.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            bodyLength = line.mid(15).trimmed().toLongLong();
    while (input.size() - headEnd - 4 < bodyLength) {
        const ssize_t n = readSome(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        input.append(buffer, n);
    }
    ++m_requests;
    const QByteArray path = head.left(head.indexOf('\r')).split(' ').value(1);
    QByteArray body;
    if (path.startsWith("/bytes/"))
        body = QByteArray(path.mid(7).toLongLong(), 'x');
    else
        body = "page " + path + " got " + QByteArray::number(bodyLength);
    writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
    ::shutdown(fd, SHUT_WR);
    // Wait for the other side to end, so that nothing it still sends resets the connection.
    while (readSome(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace talv::test
