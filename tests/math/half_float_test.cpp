// Float to half conversion through the exponent tables.

#include "math/half_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/startup/priority_init_table.h"

// The tables and the start-up table are the process's: each test puts back the tables it
// found, and leaves the start-up entries it ran pending again.
class HalfFloat : public ::testing::Test {
protected:
    void TearDown() override
    {
        PriorityInitTable::RunCleanups();
        halfFloatTables = saved;
    }
    const HalfFloatTables saved = halfFloatTables;
};

TEST_F(HalfFloat, StartUpBuildsTheTables)
{
    halfFloatTables = HalfFloatTables{};  // as a process has them before start-up
    EXPECT_EQ(FloatToHalf(1.0f), 0x0000);  // the tables are empty before start-up
    PriorityInitTable::RunInits();
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
}

TEST_F(HalfFloat, NormalSubnormalTooSmallAndTooLargeValues)
{
    BuildHalfFloatTables();
    const std::pair<float, uint16_t> cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},           // the largest half
        {65536.0f, 0x7C00},           // too large: infinity
        {-1e10f, 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400},  // the smallest normal half
        {std::ldexp(1.0f, -24), 0x0001},  // the smallest subnormal half
        {std::ldexp(3.0f, -16), 0x0300},  // subnormal with two bits
        {std::ldexp(1.0f, -25), 0x0000},  // too small: zero
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0009765625f, 0x3C01},      // one mantissa step
        {1.00048828125f, 0x3C00},     // half a step truncates
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(FloatToHalf(value), half) << value;
    EXPECT_EQ(FloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7E00, 0x7E00);
}

TEST_F(HalfFloat, NaNsStayNaNs)
{
    BuildHalfFloatTables();
    const std::pair<uint32_t, uint16_t> cases[] = {
        {0x7F800001u, 0x7E00},  // payload only below the kept ten bits
        {0xFF800FFFu, 0xFE00},  // the same with the sign set
        {0x7FC00000u, 0x7E00},  // the quiet NaN keeps its bits
        {0x7F802000u, 0x7C01},  // the lowest kept payload bit survives unchanged
        {0xFFFFFFFFu, 0xFFFF},
        {0x7F800000u, 0x7C00},  // infinity is no NaN
    };
    for (const auto& [bits, half] : cases)
        EXPECT_EQ(FloatToHalf(std::bit_cast<float>(bits)), half) << std::hex << bits;
}

TEST_F(HalfFloat, HalfToFloatIsExact)
{
    const std::pair<uint16_t, uint32_t> cases[] = {
        {0x3C00, 0x3F800000u},  // 1
        {0x0001, 0x33800000u},  // 2^-24, the smallest subnormal
        {0x03FF, 0x387FC000u},  // the largest subnormal
        {0x8200, 0xB8000000u},  // -2^-15, a negative subnormal
        {0x0400, 0x38800000u},  // 2^-14, the smallest normal
        {0x7BFF, 0x477FE000u},  // 65504
        {0xC000, 0xC0000000u},  // -2
        {0x7C00, 0x7F800000u},  // +infinity
        {0xFC00, 0xFF800000u},  // -infinity
        {0x0000, 0x00000000u},
        {0x8000, 0x80000000u},  // -0 keeps its sign
        {0x7C01, 0x7F802000u},  // a signalling NaN keeps its payload
        {0xFE00, 0xFFC00000u},
    };
    for (const auto& [half, bits] : cases) {
        float value = 0.0f;
        HalfToFloat(half, value);
        EXPECT_EQ(std::bit_cast<uint32_t>(value), bits) << std::hex << half;
    }
}

TEST_F(HalfFloat, EveryHalfNaNsIncludedSurvivesTheRoundTrip)
{
    BuildHalfFloatTables();
    for (uint32_t half = 0; half <= 0xFFFF; ++half) {
        float value = 0.0f;
        HalfToFloat(uint16_t(half), value);
        EXPECT_EQ(FloatToHalf(value), half) << std::hex << half;
    }
}
