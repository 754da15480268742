#pragma once
// Conversion of 32-bit floats to 16-bit half floats through two tables indexed by the
// float's 8-bit biased exponent: how far to shift the mantissa down and the half's exponent
// bits. BuildHalfFloatTables fills them once at start-up (it is registered in the priority
// start-up table); the vertex and texture format code converts inline with FloatToHalf.
// The mantissa is truncated, not rounded; too small values give zero, too large ones
// infinity; infinity and NaN keep the top ten mantissa bits. A NaN whose payload lies only
// below them would come out as infinity by the tables alone; it gives the quiet NaN 0x7E00
// with its sign instead, so that a NaN pixel or vertex value stays a NaN.

#include <bit>
#include <cstdint>

struct HalfFloatTables {
    uint8_t shift[256];
    uint16_t base[256];
};

// The tables; zero until BuildHalfFloatTables has run.
extern HalfFloatTables halfFloatTables;

void BuildHalfFloatTables();

inline uint16_t FloatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    uint32_t half = halfFloatTables.base[exponent] | (mantissa >> halfFloatTables.shift[exponent]) | ((bits >> 16) & 0x8000);
    if (exponent == 0xFF && mantissa != 0 && (half & 0x3FF) == 0)
        half |= 0x0200;
    return static_cast<uint16_t>(half);
}
