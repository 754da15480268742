#pragma once
// Loads of little-endian words from byte positions of any alignment (every target of the
// engine is little-endian).

#include <cstdint>
#include <cstring>

inline uint32_t LoadUnaligned32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

inline uint64_t LoadUnaligned64(const uint8_t* bytes)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}
