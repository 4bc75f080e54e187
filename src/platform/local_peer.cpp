#include "platform/local_peer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace talv {

std::optional<bool> LocalPeer::isCurrentUser(std::intptr_t descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid == ::geteuid();
}

} // namespace talv
