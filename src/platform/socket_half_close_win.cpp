#include "platform/socket_half_close.h"

#include <winsock2.h>

namespace talv {

bool halfCloseSocket(std::intptr_t descriptor)
{
    return ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND) == 0;
}

} // namespace talv
