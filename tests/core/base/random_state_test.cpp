/*
 * Tests a generator that steps four lanes at once, each with a state of four words, and checks
 * that the lanes match scalar runs. Expected values are worked out from the seeding and stepping
 * rules. A separate test covers the single global state.
 */
#include "core/base/random_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RandomState4Test, SeedZeroFillsTheLanesWordMajor)
{
    RandomState4 state;
    state.Seed(0);
    // Each word is the previous one times 1812433253 plus 1, modulo 2^32: 0, then 1, then
    // 1812433254.
    const uint32_t lane0[4] = {0u, 1u, 1812433254u, 1900727103u};
    // The four lanes of one word lie side by side, so lane 0 is found at indices 0, 4, 8 and 12.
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
    // Lane 1 starts at the seed plus 367, and 0xFFFFFFFF + 367 wraps to 366.
    EXPECT_EQ(state.Word(0, 1), 366u);
    EXPECT_EQ(state.Word(1, 0), 0xFFFFFFFFu * 1812433253u + 1u);
}

TEST(RandomState4Test, EqualSeedsGiveEqualStates)
{
    RandomState4 a;
    RandomState4 b;
    // Fills one state with junk first, so bytes that Seed left unwritten would show in the
    // comparison.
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

namespace {

TEST(RandomState4Test, StepsEveryLaneAsTheScalarGenerator)
{
    // Seed 0 steps with t = 0, so the new w is w ^ (w >> 19) alone.
    RandomState4 state;
    state.Seed(0);
    uint32_t out[4];
    state.Next(out);
    EXPECT_EQ(out[0], 0x714AC516u);
    EXPECT_EQ(out[0] & 0x7FFFFFu, 0x4AC516u);
    EXPECT_EQ(state.Word(0, 0), 1u);
    // The words move down by one in a step: the old w, 1900727103 or 0x714ACB3F, is now word 2.
    EXPECT_EQ(state.Word(2, 0), 0x714ACB3Fu);
    EXPECT_EQ(state.Word(3, 0), 0x714AC516u);

    // Each lane of a four-seed state runs the same recurrence as one scalar generator.
    const uint32_t seeds[4] = {7u, 0xFFFFFFFFu, 123456789u, 0x80000000u};
    RandomState4 four;
    four.Seed(seeds);
    for (int step = 0; step < 5; ++step) {
        uint32_t lanes[4];
        four.Next(lanes);
        for (uint32_t lane = 0; lane < 4; ++lane) {
            RandomState4 single;
            single.Seed(seeds[lane]);  // lane 0 of a one-seed state starts from the seed itself
            uint32_t expected[4];
            // Replays from the seed each time, so step 2 takes three calls.
            for (int s = 0; s <= step; ++s)
                single.Next(expected);
            EXPECT_EQ(lanes[lane], expected[0]) << "lane " << lane << " step " << step;
        }
    }
}

TEST(RandomState4Test, FloatsAreTheLow23BitsScaledIntoTheUnitInterval)
{
    RandomState4 state;
    state.Seed(0);
    float values[4];
    state.NextFloat(values);
    // 0x4AC516 is 4900118, and divided by 2^23 it gives about 0.584. The largest 23-bit value
    // stays just below 1.
    EXPECT_EQ(values[0], float(0x4AC516u) / 8388608.0f);
    for (int step = 0; step < 200; ++step) {
        state.NextFloat(values);
        for (float v : values) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
    }
    static_assert(alignof(RandomState4) == 16);
}

}  // namespace
