// The lanes' sines and cosines against the C library's, bit for bit.

#include "math/sin_cos_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "math/random.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Counts the angles whose sine or cosine differs from the library's.
uint32_t Mismatches(const std::vector<float>& angles)
{
    std::vector<float> sines(angles.size()), cosines(angles.size());
    SinCosLanes::SinCos(angles.data(), sines.data(), cosines.data(), uint32_t(angles.size()));
    uint32_t wrong = 0;
    for (size_t i = 0; i < angles.size(); ++i)
        if (!SameBits(sines[i], std::sin(angles[i])) || !SameBits(cosines[i], std::cos(angles[i])))
            ++wrong;
    return wrong;
}

// Every half turn a generator draw can give: draw times a full turn, halved, for all 2^23
// draws.
TEST(SinCosLanesTest, EveryHalfTurnOfADrawMatchesTheLibrary)
{
    const float fullTurn = 6.28318530717958647692f;
    std::vector<float> angles(RandomState4::FloatMantissaMask + 1u);
    for (uint32_t k = 0; k < angles.size(); ++k)
        angles[k] = float(k) * RandomState4::FloatMantissaScale * fullTurn / 2.0f;
    EXPECT_EQ(Mismatches(angles), 0u);
}

TEST(SinCosLanesTest, OtherAnglesNearAndPastTheRangeAndSpecialValuesMatchTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> angles = {0.0f, -0.0f, 1e-40f, -1e-30f, 1.5707964f, 3.1415927f, -3.1415927f, 4.712389f,
                                 63.99f, 64.0f, 64.01f, -70.0f, 1e6f, 1e30f, inf, -inf,
                                 std::numeric_limits<float>::quiet_NaN(), 0.7853982f, 0.7853981f, 2.3561945f};
    uint32_t state = 99u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        angles.push_back((float(state >> 8) / 16777216.0f - 0.5f) * 130.0f);
    }
    // A tail past the last group of four.
    angles.push_back(1.0f);
    angles.push_back(2.0f);
    EXPECT_EQ(Mismatches(angles), 0u);
}

}  // namespace
