#include "math/random.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomTest, SeedingFollowsTheMultiplicativeRecurrence)
{
    struct Case {
        uint32_t seed;
        RandomState expected;
    };
    const Case cases[] = {
        {0u, {0u, 1u, 1812433254u, 1900727103u}},
        {1u, {1u, 1812433254u, 1900727103u, 3690981084u}},
        {42u, {42u, 3107752595u, 1225807616u, 4076950273u}},
    };
    for (const Case& c : cases) {
        RandomState state{};
        Random::InitState(state, c.seed);
        EXPECT_EQ(state.x, c.expected.x) << c.seed;
        EXPECT_EQ(state.y, c.expected.y) << c.seed;
        EXPECT_EQ(state.z, c.expected.z) << c.seed;
        EXPECT_EQ(state.w, c.expected.w) << c.seed;
    }
}

TEST(RandomTest, StepsReturnTheNewestWordAndShiftTheOthers)
{
    RandomState state{};
    Random::InitState(state, 0);
    EXPECT_EQ(Random::NextUInt(state), 1900725526u);
    EXPECT_EQ(state.x, 1u);
    EXPECT_EQ(Random::NextUInt(state), 1900725046u);
    EXPECT_EQ(Random::NextUInt(state), 559298752u);
    EXPECT_EQ(state.w, 559298752u);
}

}  // namespace
