// Windows: the extended TCP tables name the owning process of every connection; its image path
// comes from the process itself.
#include "platform/connection_owner.h"

// The order matters: winsock2.h before windows.h, iphlpapi.h after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <vector>

namespace talv {

namespace {

// The table grows between the call that sizes it and the call that fills it when connections
// open meanwhile: the buffer leaves room for half as many rows again.
template <class Table> std::vector<unsigned char> readTable(ULONG family)
{
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD rc = ::GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size,
                                               FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
        if (rc == NO_ERROR)
            return buffer;
        if (rc != ERROR_INSUFFICIENT_BUFFER)
            return {};
        buffer.assign(size + size / 2 + 16 * sizeof(Table), 0);
        size = static_cast<DWORD>(buffer.size());
    }
    return {};
}

std::optional<DWORD> findPid4(std::uint16_t clientPort, std::uint16_t serverPort)
{
    const std::vector<unsigned char> buffer = readTable<MIB_TCPTABLE_OWNER_PID>(AF_INET);
    if (buffer.empty())
        return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        const unsigned char *local = reinterpret_cast<const unsigned char *>(&row.dwLocalAddr);
        const unsigned char *remote = reinterpret_cast<const unsigned char *>(&row.dwRemoteAddr);
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == clientPort &&
            ntohs(static_cast<u_short>(row.dwRemotePort)) == serverPort && local[0] == 127 &&
            remote[0] == 127)
            return row.dwOwningPid;
    }
    return std::nullopt;
}

bool isLoopback6(const UCHAR *address)
{
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(address, mapped, 12) == 0)
        return address[12] == 127;
    return std::memcmp(address, one, 16) == 0;
}

std::optional<DWORD> findPid6(std::uint16_t clientPort, std::uint16_t serverPort)
{
    const std::vector<unsigned char> buffer = readTable<MIB_TCP6TABLE_OWNER_PID>(AF_INET6);
    if (buffer.empty())
        return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID &row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == clientPort &&
            ntohs(static_cast<u_short>(row.dwRemotePort)) == serverPort &&
            isLoopback6(row.ucLocalAddr) && isLoopback6(row.ucRemoteAddr))
            return row.dwOwningPid;
    }
    return std::nullopt;
}

std::string imagePath(DWORD pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t wide[32768];
    DWORD length = static_cast<DWORD>(sizeof wide / sizeof wide[0]);
    std::string path;
    if (::QueryFullProcessImageNameW(process, 0, wide, &length) && length > 0) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr,
                                                0, nullptr, nullptr);
        if (bytes > 0) {
            path.resize(static_cast<size_t>(bytes));
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), path.data(), bytes,
                                  nullptr, nullptr);
        }
    }
    ::CloseHandle(process);
    return path;
}

class TcpTableConnectionOwner final : public ConnectionOwner
{
public:
    std::optional<ConnectionOwnerInfo> find(std::uint16_t clientPort, std::uint16_t serverPort,
                                            std::optional<std::int64_t>) const override
    {
        // A table is not a snapshot everywhere (wine reads it from the host's connection list
        // piece by piece while other connections come and go, and can skip a row): a miss is
        // looked up again before it counts.
        std::optional<DWORD> pid;
        for (int attempt = 0; attempt < 3 && !pid; ++attempt) {
            pid = findPid4(clientPort, serverPort);
            if (!pid)
                pid = findPid6(clientPort, serverPort);
        }
        if (!pid)
            return std::nullopt;
        ConnectionOwnerInfo info;
        if (*pid == 0)
            return info; // the table does not know the owner (pid 0 is the idle process)
        info.pid = static_cast<std::int64_t>(*pid);
        info.executable = imagePath(*pid);
        return info;
    }
};

} // namespace

std::unique_ptr<ConnectionOwner> ConnectionOwner::create()
{
    return std::make_unique<TcpTableConnectionOwner>();
}

} // namespace talv
