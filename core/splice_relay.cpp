#include "splice_relay.h"

#include <QByteArray>
#include <QThread>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace talvcore {

namespace {

constexpr int pipeBytes = 256 * 1024;
constexpr size_t spliceChunk = 1024 * 1024;

// The epoll tag of the upstream socket: the connection's address with its lowest bit set (the
// client's is the address itself).
constexpr std::uint64_t upstreamSide = 1;

// A connection with one way ended closes once nothing has passed for this long: a peer that
// neither answers nor closes its end would otherwise hold the pair open for good. Connections
// through a node get the same grace from the engine.
constexpr std::chrono::milliseconds halfClosedIdle{5000};

} // namespace

// One direction: bytes read from `from` wait in the pipe until `to` takes them.
struct Direction
{
    QByteArray pending; // bytes read before the relay took the connection, sent first
    qsizetype sent = 0;
    int from = -1;
    int to = -1;
    int pipe[2] = {-1, -1};
    size_t inPipe = 0;
    bool ended = false;    // `from` has no more bytes
    bool shutDown = false; // the end was passed on to `to`
};

struct SpliceRelay::Connection
{
    int client = -1;
    int upstream = -1;
    Direction up;   // client -> upstream
    Direction down; // upstream -> client
    std::atomic<bool> failed{false};
    bool over = false;       // removed once the events at hand are handled
    bool halfClosed = false; // one way has ended: the pair closes once idle for too long
    std::chrono::steady_clock::time_point lastMoved; // (half closed) when a byte last passed
};

struct SpliceRelay::Worker
{
    int epoll = -1;
    int wake = -1; // an eventfd: the worker looks at `ending` and `stopping`
    std::thread thread;
    std::mutex lock; // guards `connections` and the descriptors of every connection in it
    std::unordered_map<Connection *, std::unique_ptr<Connection>> connections;
    std::vector<Connection *> halfClosed; // (worker thread only) those with one way ended
    std::atomic<bool> ending{false};
};

namespace {

bool makePipe(int fds[2])
{
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[0], F_SETPIPE_SZ, pipeBytes);
    return true;
}

void closePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            ::close(fds[i]);
    fds[0] = fds[1] = -1;
}

// Moves what it can, setting `moved` when a byte passed; false once `to` fails. A source that
// fails has ended: what it gave still reaches `to`.
bool move(Direction &d, std::atomic<quint64> &counter, bool &moved)
{
    while (d.sent < d.pending.size()) {
        const ssize_t n = ::send(d.to, d.pending.constData() + d.sent,
                                 size_t(d.pending.size() - d.sent), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        d.sent += n;
        moved = true;
    }
    if (!d.pending.isEmpty())
        d.pending = QByteArray();
    for (;;) {
        if (d.inPipe > 0) {
            const ssize_t n = ::splice(d.pipe[0], nullptr, d.to, nullptr, d.inPipe,
                                       SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            d.inPipe -= size_t(n);
            moved = true;
            if (d.inPipe > 0)
                continue;
        }
        if (d.ended) {
            if (!d.shutDown) {
                ::shutdown(d.to, SHUT_WR);
                d.shutDown = true;
            }
            return true;
        }
        const ssize_t n = ::splice(d.from, nullptr, d.pipe[1], nullptr, spliceChunk,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0) {
            d.ended = true;
            continue;
        }
        d.inPipe += size_t(n);
        counter += quint64(n);
    }
}

} // namespace

SpliceRelay::SpliceRelay()
{
    const int count = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        worker->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr;
        ::epoll_ctl(worker->epoll, EPOLL_CTL_ADD, worker->wake, &event);
        Worker *raw = worker.get();
        worker->thread = std::thread([this, raw] { run(*raw); });
        m_workers.push_back(std::move(worker));
    }
}

SpliceRelay::~SpliceRelay()
{
    m_stopping = true;
    for (const auto &worker : m_workers) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(worker->wake, &one, sizeof one);
    }
    for (const auto &worker : m_workers) {
        worker->thread.join();
        for (auto &[raw, connection] : worker->connections) {
            ::close(connection->client);
            ::close(connection->upstream);
            closePipe(connection->up.pipe);
            closePipe(connection->down.pipe);
        }
        ::close(worker->wake);
        ::close(worker->epoll);
    }
}

bool SpliceRelay::add(int client, int upstream, const QByteArray &toClient,
                      const QByteArray &toUpstream)
{
    auto connection = std::make_unique<Connection>();
    connection->up.pending = toUpstream;
    connection->down.pending = toClient;
    connection->client = client;
    connection->upstream = upstream;
    connection->up.from = client;
    connection->up.to = upstream;
    connection->down.from = upstream;
    connection->down.to = client;
    if (!makePipe(connection->up.pipe) || !makePipe(connection->down.pipe)) {
        closePipe(connection->up.pipe);
        closePipe(connection->down.pipe);
        ::close(client);
        ::close(upstream);
        return false;
    }
    for (const int fd : {client, upstream})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Worker &worker = *m_workers[m_next++ % m_workers.size()];
    Connection *raw = connection.get();
    {
        const std::lock_guard guard(worker.lock);
        worker.connections.emplace(raw, std::move(connection));
    }
    // Each socket says which it is: an event moves only the ways that socket can advance.
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = reinterpret_cast<std::uintptr_t>(raw);
    ::epoll_ctl(worker.epoll, EPOLL_CTL_ADD, client, &event);
    event.data.u64 |= upstreamSide;
    ::epoll_ctl(worker.epoll, EPOLL_CTL_ADD, upstream, &event);
    return true;
}

void SpliceRelay::closeAll()
{
    for (const auto &worker : m_workers) {
        {
            // The worker sees both ends fail and closes them.
            const std::lock_guard guard(worker->lock);
            for (auto &[raw, connection] : worker->connections) {
                ::shutdown(connection->client, SHUT_RDWR);
                ::shutdown(connection->upstream, SHUT_RDWR);
                connection->failed = true;
            }
        }
        worker->ending = true;
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(worker->wake, &one, sizeof one);
    }
}

int SpliceRelay::connectionCount() const
{
    int count = 0;
    for (const auto &worker : m_workers) {
        const std::lock_guard guard(worker->lock);
        count += int(worker->connections.size());
    }
    return count;
}

void SpliceRelay::pump(Connection &connection, bool upstream, std::uint32_t events)
{
    // Readable: the way from this socket advances; writable: the way to it.
    Direction &from = upstream ? connection.down : connection.up;
    Direction &to = upstream ? connection.up : connection.down;
    bool moved = false;
    bool ok = true;
    if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0)
        ok = move(from, upstream ? m_down : m_up, moved);
    if (ok && (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0)
        ok = move(to, upstream ? m_up : m_down, moved);
    if (!ok)
        connection.failed = true;
    if (connection.halfClosed) {
        if (moved)
            connection.lastMoved = std::chrono::steady_clock::now();
    } else if (connection.up.ended || connection.down.ended) {
        connection.halfClosed = true;
        connection.lastMoved = std::chrono::steady_clock::now();
    }
}

void SpliceRelay::remove(Worker &worker, Connection *connection)
{
    std::erase(worker.halfClosed, connection);
    const std::lock_guard guard(worker.lock);
    ::epoll_ctl(worker.epoll, EPOLL_CTL_DEL, connection->client, nullptr);
    ::epoll_ctl(worker.epoll, EPOLL_CTL_DEL, connection->upstream, nullptr);
    ::close(connection->client);
    ::close(connection->upstream);
    closePipe(connection->up.pipe);
    closePipe(connection->down.pipe);
    worker.connections.erase(connection);
}

void SpliceRelay::run(Worker &worker)
{
    epoll_event events[64];
    std::vector<Connection *> over;
    while (!m_stopping) {
        // Half-closed connections: the wait ends when the first of them has been idle too long.
        int timeoutMs = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Connection *connection : worker.halfClosed) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection->lastMoved +
                                                                           halfClosedIdle - now);
            const int ms = int(std::max<std::int64_t>(0, left.count()));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        const int count = ::epoll_wait(worker.epoll, events, 64, timeoutMs);
        if (count < 0 && errno != EINTR)
            return;
        // A connection may have events of both its sockets in one batch: it is removed after.
        over.clear();
        for (int i = 0; i < count; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == 0) {
                quint64 value = 0;
                [[maybe_unused]] const ssize_t read = ::read(worker.wake, &value, sizeof value);
                continue;
            }
            auto *connection = reinterpret_cast<Connection *>(tag & ~upstreamSide);
            if (connection->over)
                continue;
            const bool wasHalfClosed = connection->halfClosed;
            pump(*connection, (tag & upstreamSide) != 0, events[i].events);
            if (connection->failed || (connection->up.shutDown && connection->down.shutDown)) {
                connection->over = true;
                over.push_back(connection);
            } else if (connection->halfClosed && !wasHalfClosed) {
                worker.halfClosed.push_back(connection);
            }
        }
        // One way ended and nothing passed the other for the whole idle time: the peer that
        // still holds its end open is not going to use it.
        const auto checked = std::chrono::steady_clock::now();
        for (Connection *connection : worker.halfClosed)
            if (!connection->over && checked - connection->lastMoved >= halfClosedIdle) {
                connection->over = true;
                over.push_back(connection);
            }
        for (Connection *connection : over)
            remove(worker, connection);
        if (worker.ending.exchange(false)) {
            std::vector<Connection *> ended;
            {
                const std::lock_guard guard(worker.lock);
                for (auto &[raw, connection] : worker.connections)
                    if (connection->failed)
                        ended.push_back(raw);
            }
            for (Connection *connection : ended)
                remove(worker, connection);
        }
    }
}

} // namespace talvcore
