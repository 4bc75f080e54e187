#pragma once

#include <cstdint>

namespace talv {

// Ends the sending direction of a connected socket (the peer reads end of input) while its
// receiving direction stays open. Returns false when the system refused.
bool halfCloseSocket(std::intptr_t descriptor);

} // namespace talv
