#pragma once
// Conversion of 32-bit floats to 16-bit half floats through two tables indexed by the
// float's 8-bit biased exponent: how far to shift the mantissa down and the half's exponent
// bits. BuildHalfFloatTables fills them once at start-up (it is registered in the priority
// start-up table); the vertex and texture format code converts inline with FloatToHalf.
// The mantissa is truncated, not rounded; too small values give zero, too large ones
// infinity; infinity and NaN keep the top ten mantissa bits. A NaN whose payload lies only
// below them would come out as infinity by the tables alone; it gives the quiet NaN 0x7E00
// with its sign instead, so that a NaN pixel or vertex value stays a NaN.

#include <array>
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

// Half to float is exact: every half, NaN payloads included, has a float of the same value.
// Normal halves rebias the exponent by 112; exponent 31 moves to 255 so that infinities stay
// infinite; a subnormal half is built as 2^-14 x (1 + m / 1024) and then loses the 2^-14.
inline void HalfToFloat(uint16_t half, float& out)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t magnitude = half & 0x7FFF;
    const uint32_t exponent = magnitude >> 10;
    if (magnitude == 0) {
        out = std::bit_cast<float>(sign);
    } else if (exponent == 0) {
        const float scaled = std::bit_cast<float>((magnitude << 13) + (113u << 23)) - std::bit_cast<float>(113u << 23);
        out = std::bit_cast<float>(std::bit_cast<uint32_t>(scaled) | sign);
    } else if (exponent == 31) {
        out = std::bit_cast<float>(sign | ((magnitude << 13) + (224u << 23)));
    } else {
        out = std::bit_cast<float>(sign | ((magnitude << 13) + (112u << 23)));
    }
}

// The rounding conversions of the pixel converters. FromFloat rounds to the nearest half with
// ties away from zero (FloatToHalf above truncates, which the pixel writes and the vertex
// conversions keep): one read of a 512-entry exponent table, an add and a shift for results
// with half exponents 1 to 29, a slow path for zeros, subnormal results, exponent 30, overflow,
// infinity and NaN. Both tables are constant data, so every thread may convert at any time,
// start-up included.
namespace Half {

// The single-precision bit pattern of every half; exact, NaN payloads kept.
extern const std::array<uint32_t, 65536> ToFloatTable;
// Indexed by a float's sign and 8-bit exponent field; 0 sends FromFloat to its slow path.
extern const std::array<uint16_t, 512> ExponentTable;

uint32_t ToFloatBits(uint16_t half);

// Raises the floating-point overflow condition, as a squared huge value would.
void RaiseOverflow();

uint16_t FromFloatSlow(uint32_t bits);

inline uint16_t FromFloat(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    const uint32_t fast = ExponentTable[bits >> 23];
    if (fast != 0)
        return static_cast<uint16_t>(fast + (((bits & 0x7FFFFFu) + 0x1000u) >> 13));
    return FromFloatSlow(bits);
}

inline float ToFloat(uint16_t half)
{
    return std::bit_cast<float>(ToFloatTable[half]);
}

}  // namespace Half
