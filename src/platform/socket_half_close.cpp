#include "platform/socket_half_close.h"

#include <sys/socket.h>

namespace talv {

bool halfCloseSocket(std::intptr_t descriptor)
{
    return ::shutdown(static_cast<int>(descriptor), SHUT_WR) == 0;
}

} // namespace talv
