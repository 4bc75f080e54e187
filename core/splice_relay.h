#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace talvcore {

// Carries the bytes of established connections between two sockets inside the kernel
// (splice(2) through a pipe each way), on a few threads of its own: no copy in user space, no
// buffer per read, and the event loop is not involved. Takes the two descriptors it is given and
// closes them when the connection has ended both ways, failed, or was ended. The end of one way
// is passed on (the other peer's writing side is shut); a connection with one way ended that
// then stays idle for a few seconds is closed.
class SpliceRelay final
{
public:
    SpliceRelay();
    ~SpliceRelay();
    SpliceRelay(const SpliceRelay &) = delete;
    SpliceRelay &operator=(const SpliceRelay &) = delete;

    // Relays between `client` and `upstream`, sending first the bytes each is still owed; false
    // (both closed) when it cannot.
    bool add(int client, int upstream, const QByteArray &toClient, const QByteArray &toUpstream);
    // Ends every connection it carries.
    void closeAll();
    [[nodiscard]] int connectionCount() const;

    // Bytes carried from clients (up) and to them (down) since the start or the last reset.
    [[nodiscard]] quint64 up() const { return m_up; }
    [[nodiscard]] quint64 down() const { return m_down; }
    void resetCounters()
    {
        m_up = 0;
        m_down = 0;
    }

private:
    struct Connection;
    struct Worker;

    void run(Worker &worker);
    // Handles the epoll `events` of one socket of the connection (its upstream's or its client's).
    void pump(Connection &connection, bool upstream, std::uint32_t events);
    void remove(Worker &worker, Connection *connection);

    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<quint64> m_up{0};
    std::atomic<quint64> m_down{0};
    std::atomic<unsigned> m_next{0};
    std::atomic<bool> m_stopping{false};
};

} // namespace talvcore
