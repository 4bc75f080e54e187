#pragma once

#include "platform/data_protector.h"

namespace talv {

// Where the key of a data protector lives.
class ProtectorKeySource
{
public:
    virtual ~ProtectorKeySource() = default;

    // The 32-byte key; made and saved on first use. nullopt when the key cannot be read or
    // saved: then nothing can be sealed or opened.
    [[nodiscard]] virtual std::optional<Bytes> key() = 0;
};

} // namespace talv
