/*
 * Holds the constant tables behind Half::FromFloat and Half::ToFloat, and the slow path for floats
 * whose exponent table entry is 0. Both tables are computed at compile time, the first from the
 * same function that ToFloatBits calls, so the two always agree.
 */
#include <array>
#include <cfenv>

#include "math/half_float.h"

namespace {

constexpr uint32_t HalfBitsToFloatBits(uint32_t half)
{
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    if (exponent == 0) {
        if (mantissa == 0)
            return sign;
        // Shift a subnormal until its leading bit reaches the implicit position, lowering the
        // exponent once per shift. Half 0x0001 takes ten shifts, giving exponent field 103, which
        // is 2^-24.
        uint32_t shifts = 0;
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            ++shifts;
        }
        return sign | (113u - shifts) << 23 | (mantissa & 0x3FF) << 13;
    }
    if (exponent == 31)
        return sign | 0x7F800000u | mantissa << 13;
    return sign | (exponent + 112) << 23 | mantissa << 13;
}

constexpr std::array<uint32_t, 65536> BuildToFloatTable()
{
    std::array<uint32_t, 65536> table{};
    for (uint32_t half = 0; half < 65536; ++half)
        table[half] = HalfBitsToFloatBits(half);
    return table;
}

// Float exponent fields 113 to 141 are half exponents 1 to 29, where rounding cannot overflow.
constexpr std::array<uint16_t, 512> BuildExponentTable()
{
    std::array<uint16_t, 512> table{};
    for (uint32_t exponent = 113; exponent <= 141; ++exponent) {
        // The smallest entry is 0x0400, so 0 is free to mean the slow path. For 1.0 the index is
        // 127 and the entry 0x3C00. A mantissa that rounds up past its top carries into the
        // exponent when FromFloat adds it.
        table[exponent] = uint16_t((exponent - 112) << 10);
        table[exponent + 256] = uint16_t(((exponent - 112) << 10) | 0x8000);
    }
    return table;
}

}  // namespace

namespace Half {

// Constant-initialised: no start-up order can see them empty.
constinit const std::array<uint32_t, 65536> ToFloatTable = BuildToFloatTable();
constinit const std::array<uint16_t, 512> ExponentTable = BuildExponentTable();

uint32_t ToFloatBits(uint16_t half)
{
    return HalfBitsToFloatBits(half);
}

void RaiseOverflow()
{
    std::feraiseexcept(FE_OVERFLOW);
}

uint16_t FromFloatSlow(uint32_t bits)
{
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t biased = int32_t((bits >> 23) & 0xFF);
    uint32_t mantissa = bits & 0x7FFFFFu;
    int32_t exponent = biased - 112;
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    if (exponent <= 0) {
        // Below 2^-25 nothing rounds up to the smallest subnormal; the sign is not kept.
        if (exponent < -10)
            return 0;
        // Restore the implicit bit, then shift to the subnormal scale: 2^-24 has exponent -9, so
        // 0x800000 >> 10 is 0x2000 and the result is 1.
        mantissa = (mantissa | 0x800000u) >> (1 - exponent);
        // This bit is half of the last kept one, so ties round away from zero. A carry out of the
        // subnormals gives 0x0400, the smallest normal half.
        if (mantissa & 0x1000u)
            mantissa += 0x2000u;
        return uint16_t(sign | (mantissa >> 13));
    }
    if (biased == 255) {
        if (mantissa == 0)
            return uint16_t(sign | 0x7C00u);
        const uint32_t payload = mantissa >> 13;
        // A payload only below the half's ten bits must still leave a NaN.
        return uint16_t(sign | 0x7C00u | (payload != 0 ? payload : 0x200u));
    }
    if (mantissa & 0x1000u) {
        mantissa += 0x2000u;
        if (mantissa & 0x800000u) {
            mantissa = 0;
            ++exponent;
        }
    }
    // Tested after rounding, because the carry can cause the overflow: 65504 is the largest finite
    // half, and 65520 rounds up to exponent 31.
    if (exponent > 30) {
        RaiseOverflow();
        return uint16_t(sign | 0x7C00u);
    }
    return uint16_t(sign | uint32_t(exponent) << 10 | (mantissa >> 13));
}

}  // namespace Half
