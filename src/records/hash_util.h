#pragma once

#include <cstddef>

namespace talv {

// Mixes a value into a running hash (boost-style combine on a 64-bit golden ratio).
constexpr size_t hashCombine(size_t seed, size_t value)
{
    return seed ^ (value + size_t(0x9e3779b97f4a7c15ull) + (seed << 6) + (seed >> 2));
}

} // namespace talv
