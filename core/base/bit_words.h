#pragma once
// Sizing of bit sets stored in 32-bit words.

#include <cstdint>

// The number of 32-bit words that hold n bits: (n + 31) / 32, without overflow near 2^32.
constexpr uint32_t WordsForBits(uint32_t n)
{
    return n / 32 + (n % 32 != 0 ? 1 : 0);
}
