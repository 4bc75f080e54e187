#pragma once

#include "platform/protector_key_source.h"

namespace talv::test {

// A key held in memory in place of the credential store; `available` false stands for a store
// that cannot be reached.
class MemoryKeySource final : public ProtectorKeySource
{
public:
    explicit MemoryKeySource(std::uint8_t seed) : m_key(32)
    {
        for (size_t i = 0; i < m_key.size(); ++i)
            m_key[i] = std::uint8_t(seed + i * 7);
    }

    std::optional<Bytes> key() override
    {
        ++reads;
        if (!available)
            return std::nullopt;
        return m_key;
    }

    bool available = true;
    int reads = 0;

private:
    Bytes m_key;
};

} // namespace talv::test
