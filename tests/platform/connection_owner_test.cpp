#include "platform/connection_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

using namespace talv;

namespace {

// A loopback server and one client connected to it, on plain sockets.
struct LoopbackPair
{
    int server = -1;
    int client = -1;
    int accepted = -1;
    std::uint16_t serverPort = 0;
    std::uint16_t clientPort = 0;

    LoopbackPair()
    {
        server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(server, 1);
        ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &size);
        serverPort = ntohs(address.sin_port);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
        accepted = ::accept(server, nullptr, nullptr);
        sockaddr_in own{};
        size = sizeof own;
        ::getsockname(client, reinterpret_cast<sockaddr *>(&own), &size);
        clientPort = ntohs(own.sin_port);
    }
    ~LoopbackPair()
    {
        for (int fd : {accepted, client, server})
            if (fd >= 0)
                ::close(fd);
    }
};

std::string ownExecutable()
{
    char path[PATH_MAX];
    return ::realpath("/proc/self/exe", path) ? std::string(path) : std::string();
}

} // namespace

TEST(ConnectionOwner, FindsTheProcessAndProgramOfALoopbackClient)
{
    LoopbackPair pair;
    ASSERT_GE(pair.accepted, 0);
    const auto owner = ConnectionOwner::create();
    for (const std::optional<std::int64_t> hint :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(1)}) {
        const std::optional<ConnectionOwnerInfo> info =
            owner->find(pair.clientPort, pair.serverPort, hint);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->pid, std::int64_t(::getpid()));
        EXPECT_EQ(info->executable, ownExecutable());
        EXPECT_FALSE(info->otherUser);
    }
    // A port pair that no connection has.
    EXPECT_FALSE(
        owner->find(pair.clientPort, std::uint16_t(pair.serverPort + 1), std::nullopt).has_value());
}
