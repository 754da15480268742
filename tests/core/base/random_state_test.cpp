#include "core/base/random_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RandomState4Test, SeedZeroFillsTheLanesWordMajor)
{
    RandomState4 state;
    state.Seed(0);
    const uint32_t lane0[4] = {0u, 1u, 1812433254u, 1900727103u};
    for (uint32_t word = 0; word < 4; ++word)
        EXPECT_EQ(state.words[word * 4], lane0[word]) << word;
    EXPECT_EQ(state.Word(0, 1), 367u);
    EXPECT_EQ(state.Word(1, 1), 367u * 1812433253u + 1u);
    EXPECT_EQ(state.Word(0, 3), 3u * 367u);
}

TEST(RandomState4Test, LaneSeedsWrapModulo2To32)
{
    RandomState4 state;
    state.Seed(0xFFFFFFFFu);
    EXPECT_EQ(state.Word(0, 1), 366u);
    EXPECT_EQ(state.Word(1, 0), 0xFFFFFFFFu * 1812433253u + 1u);
}

TEST(RandomState4Test, EqualSeedsGiveEqualStates)
{
    RandomState4 a;
    RandomState4 b;
    std::memset(&b, 0xAB, sizeof b);
    a.Seed(12345);
    b.Seed(12345);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(GlobalRandomStateTest, OneZeroedStateForTheProcess)
{
    GlobalRandomState* state = GetGlobalRandomState();
    EXPECT_EQ(state, GetGlobalRandomState());
    EXPECT_EQ(state->x | state->y | state->z | state->w, 0u);
}

}  // namespace
