// Linux: /proc/net/tcp and /proc/net/tcp6 give the uid and socket inode of the connection's
// client end; the process whose /proc/<pid>/fd holds "socket:[inode]" owns it.
#include "platform/connection_owner.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace talv {

namespace {

struct SocketEntry
{
    unsigned long uid = 0;
    unsigned long long inode = 0;
};

// "0100007F:1F90" (address words in host order, port) into bytes and port.
bool parseEndpoint(const std::string &text, unsigned char *address, size_t addressSize,
                   unsigned *port)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon != addressSize * 2)
        return false;
    for (size_t word = 0; word < addressSize / 4; ++word) {
        const std::string hex = text.substr(word * 8, 8);
        char *end = nullptr;
        const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 8)
            return false;
        const std::uint32_t v = static_cast<std::uint32_t>(value);
        std::memcpy(address + word * 4, &v, 4); // the kernel prints each word in host order
    }
    char *end = nullptr;
    const std::string portText = text.substr(colon + 1);
    *port = static_cast<unsigned>(std::strtoul(portText.c_str(), &end, 16));
    return end != portText.c_str() && *end == '\0';
}

bool isLoopback(const unsigned char *address, size_t size)
{
    if (size == 4)
        return address[0] == 127;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(address, mapped, 12) == 0)
        return address[12] == 127;
    return std::memcmp(address, one, 16) == 0;
}

std::optional<SocketEntry> findSocket(const char *table, size_t addressSize, unsigned clientPort,
                                      unsigned serverPort)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        unsigned long timeout = 0;
        unsigned long long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        unsigned char localAddress[16] = {};
        unsigned char remoteAddress[16] = {};
        unsigned localPort = 0;
        unsigned remotePort = 0;
        if (!parseEndpoint(local, localAddress, addressSize, &localPort) ||
            !parseEndpoint(remote, remoteAddress, addressSize, &remotePort))
            continue;
        if (localPort != clientPort || remotePort != serverPort || inode == 0 ||
            !isLoopback(localAddress, addressSize) || !isLoopback(remoteAddress, addressSize))
            continue;
        return SocketEntry{uid, inode};
    }
    return std::nullopt;
}

std::string readLink(const std::string &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

bool processHoldsSocket(long pid, const std::string &target)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR *fds = ::opendir(dir.c_str());
    if (!fds)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        if (readLink(dir + "/" + entry->d_name) == target) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

std::optional<long> findProcess(unsigned long long inode, std::optional<std::int64_t> likelyPid)
{
    const std::string target = "socket:[" + std::to_string(inode) + "]";
    if (likelyPid && *likelyPid > 0 && processHoldsSocket(static_cast<long>(*likelyPid), target))
        return static_cast<long>(*likelyPid);
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<long> owner;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        if (processHoldsSocket(pid, target)) {
            owner = pid;
            break;
        }
    }
    ::closedir(proc);
    return owner;
}

class ProcConnectionOwner final : public ConnectionOwner
{
public:
    std::optional<ConnectionOwnerInfo> find(std::uint16_t clientPort, std::uint16_t serverPort,
                                            std::optional<std::int64_t> likelyPid) const override
    {
        std::optional<SocketEntry> socket = findSocket("/proc/net/tcp", 4, clientPort, serverPort);
        if (!socket)
            socket = findSocket("/proc/net/tcp6", 16, clientPort, serverPort);
        if (!socket)
            return std::nullopt;
        ConnectionOwnerInfo info;
        info.otherUser = socket->uid != ::geteuid() && socket->uid != 0;
        if (const std::optional<long> pid = findProcess(socket->inode, likelyPid)) {
            info.pid = *pid;
            info.executable = readLink("/proc/" + std::to_string(*pid) + "/exe");
        }
        return info;
    }
};

} // namespace

std::unique_ptr<ConnectionOwner> ConnectionOwner::create()
{
    return std::make_unique<ProcConnectionOwner>();
}

} // namespace talv
