// ConnectionOwner on Windows: the owner of a loopback client socket is this process, found
// by the socket's ports.
#include "platform/connection_owner.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

using namespace talv;

namespace {

std::string ownExecutable()
{
    wchar_t wide[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, wide, MAX_PATH);
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    std::string path(size_t(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, int(length), path.data(), bytes, nullptr, nullptr);
    return path;
}

} // namespace

TEST(ConnectionOwner, FindsThisProcessForALoopbackClient)
{
    WSADATA wsa;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET server = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &size);
    SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    SOCKET accepted = ::accept(server, nullptr, nullptr);
    sockaddr_in own{};
    size = sizeof own;
    ::getsockname(client, reinterpret_cast<sockaddr *>(&own), &size);

    const auto owner = ConnectionOwner::create();
    const auto info = owner->find(ntohs(own.sin_port), ntohs(address.sin_port), std::nullopt);
    ASSERT_TRUE(info.has_value());
    // Windows names the owning process; wine's table leaves it unknown (pid 0), which must come
    // out as unknown, never as a wrong owner.
    if (info->pid) {
        EXPECT_EQ(*info->pid, std::int64_t(::GetCurrentProcessId()));
        EXPECT_EQ(info->executable, ownExecutable());
    } else {
        EXPECT_TRUE(info->executable.empty());
    }
    EXPECT_FALSE(
        owner->find(ntohs(own.sin_port), std::uint16_t(ntohs(address.sin_port) + 1), std::nullopt)
            .has_value());

    ::closesocket(accepted);
    ::closesocket(client);
    ::closesocket(server);
    ::WSACleanup();
}
