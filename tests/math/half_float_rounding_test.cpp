// The rounding float-to-half conversion and its constant tables.

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>

#include "math/half_float.h"

namespace {

// Building a float from its bits allows a NaN with a chosen mantissa.
float Bits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

TEST(HalfFromFloat, RoundsToNearestWithTiesAwayFromZero)
{
    // Near 1 the halves are 2^-10 apart, so adding 2^-11 is a tie. The smallest subnormal half is
    // 2^-24: 2^-25 is a tie and rounds away to it, while 2^-26 becomes zero and loses its sign.
    // Between 1024 and 2048 the spacing is 1, so 2047.5 rounds to 2048, which is 0x6800.
    const std::pair<float, uint16_t> cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},  // rounds up into overflow
        {std::ldexp(1.0f, -14), 0x0400},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},  // exactly between 0x3C00 and 0x3C01
        {std::ldexp(1.0f, -25), 0x0001},
        {-std::ldexp(1.0f, -25), 0x8001},
        {std::ldexp(1.0f, -26), 0x0000},
        {-std::ldexp(1.0f, -26), 0x0000},
        {-0.0f, 0x0000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {Bits(0x7FC00000), 0x7E00},  // the NaN with only the top mantissa bit
        {std::ldexp(1.0f, -24) * 1.5f, 0x0002},  // subnormal tie rounds away
        {2047.5f, 0x6800},  // the fast path carries into the next exponent
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Half::FromFloat(value), expected) << value;
    // The NaN with only the lowest mantissa bit stays a NaN.
    const uint16_t nan = Half::FromFloat(Bits(0x7F800001));
    // A half keeps only the top ten mantissa bits. Plain truncation would drop the single low bit
    // and leave 0x7C00, which is infinity.
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

TEST(HalfFromFloat, OverflowRaisesTheFloatingPointFlag)
{
    // Clearing first ensures that the flag comes from this conversion, and clearing again
    // afterwards keeps it from later tests.
    std::feclearexcept(FE_OVERFLOW);
    EXPECT_EQ(Half::FromFloat(1.0e6f), 0x7C00);
    EXPECT_NE(std::fetestexcept(FE_OVERFLOW), 0);
    std::feclearexcept(FE_OVERFLOW);
}

TEST(HalfFromFloat, TheTableHoldsTheExactFloatOfEveryHalfAndRoundTrips)
{
    // All 65536 patterns are tried, and ASSERT stops at the first mismatch instead of reporting
    // thousands.
    for (uint32_t half = 0; half < 65536; ++half) {
        ASSERT_EQ(Half::ToFloatTable[half], Half::ToFloatBits(uint16_t(half))) << half;
        float exact;
        HalfToFloat(uint16_t(half), exact);
        ASSERT_EQ(std::bit_cast<uint32_t>(exact), Half::ToFloatTable[half]) << half;
        // An exponent of all ones with a nonzero mantissa is a NaN; those patterns are left out of
        // the round trip.
        const bool nan = (half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0;
        if (!nan && half != 0x8000) {  // -0 becomes +0
            ASSERT_EQ(Half::FromFloat(Half::ToFloat(uint16_t(half))), half) << half;
        }
    }
    const std::pair<uint16_t, float> cases[] = {
        {0x0001, std::ldexp(1.0f, -24)}, {0x3C00, 1.0f}, {0x03FF, 1023 * std::ldexp(1.0f, -24)}};
    for (const auto& [half, value] : cases)
        EXPECT_EQ(Half::ToFloat(half), value);
    // Widening keeps the sign of zero, although FromFloat drops it on the way back.
    EXPECT_EQ(Half::ToFloatBits(0x8000), 0x80000000u);
    EXPECT_EQ(Half::ToFloatBits(0x7C00), 0x7F800000u);
    EXPECT_EQ(Half::ToFloatBits(0x7E00), 0x7FC00000u);
}

TEST(HalfFromFloat, StaysApartFromTheTruncatingConversion)
{
    BuildHalfFloatTables();
    // The value is 2^-20 above the midpoint of 0x3C00 and 0x3C01, so rounding to nearest goes up
    // while FloatToHalf cuts the extra bits off.
    const float justBelowTie = 1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20);
    EXPECT_EQ(FloatToHalf(justBelowTie), 0x3C00);
    EXPECT_EQ(Half::FromFloat(justBelowTie), 0x3C01);
}

}  // namespace
