#pragma once

// Who holds the other end of a loopback TCP connection. Written without Qt so the Windows
// implementation builds on its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talv {

struct ConnectionOwnerInfo
{
    std::optional<std::int64_t> pid; // the owning process, when the system tells it
    std::string executable;          // full path of its program (UTF-8); empty when unknown
    bool otherUser = false;          // held by an ordinary account other than ours
};

class ConnectionOwner
{
public:
    virtual ~ConnectionOwner() = default;

    // The owner of the connecting end of a loopback connection to our server: the socket whose
    // own port is `clientPort` and whose remote port is `serverPort`. `likelyPid`, when given, is
    // looked at first. nullopt when the system cannot tell (no such connection, no rights).
    [[nodiscard]] virtual std::optional<ConnectionOwnerInfo>
    find(std::uint16_t clientPort, std::uint16_t serverPort,
         std::optional<std::int64_t> likelyPid) const = 0;

    // The implementation of this system.
    static std::unique_ptr<ConnectionOwner> create();
};

} // namespace talv
