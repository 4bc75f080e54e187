#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace talv::test {

// A small HTTP server on 127.0.0.1 with a thread of its own, so that tests may talk to it with
// blocking sockets. It answers every request with "Connection: close":
//   /bytes/<n>   n bytes of 'x'
//   anything     "page <path> got <n>", n the size of the request body
// A second port listens but never accepts (a server that says nothing).
class PageServer final
{
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] quint16 silentPort() const { return m_silentPort; }
    [[nodiscard]] int requests() const { return m_requests; }

private:
    void serve();
    void answer(int fd);

    int m_listener = -1;
    int m_silent = -1;
    quint16 m_port = 0;
    quint16 m_silentPort = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_handlers;
};

} // namespace talv::test
