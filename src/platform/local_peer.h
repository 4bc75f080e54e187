#pragma once

// Who is at the other end of a local socket. Written without Qt; the descriptor is the socket's
// native one.

#include <cstdint>
#include <optional>

namespace talv {

class LocalPeer final
{
public:
    // True when the process at the other end of the connected local socket `descriptor` runs as
    // the user of this process, false when it runs as another, none when the system cannot tell.
    [[nodiscard]] static std::optional<bool> isCurrentUser(std::intptr_t descriptor);
};

} // namespace talv
