#include "modules/particles/particle_random.h"

#include <gtest/gtest.h>

#include "core/base/random_state.h"
#include "math/random.h"

namespace {

TEST(ParticleRandomTest, OneMultiplyAddGivesTheSeededWord)
{
    // The closed form the scalar value relies on, checked against the full seeding.
    uint32_t s = 0x9E3779B9u;
    for (int i = 0; i < 64; ++i) {
        RandomState state{};
        Random::InitState(state, s);
        EXPECT_EQ(state.w, s * 0x6AB51B9Du + 0x714ACB3Fu) << s;
        EXPECT_EQ(ParticleRandom::Float01(s), float(Random::NextUInt(state) & 0x7FFFFFu) / 8388608.0f) << s;
        s = s * 1664525u + 1013904223u;
    }
    EXPECT_EQ(ParticleRandom::Float01(0), float(0x4AC516u) / 8388608.0f);
}

TEST(ParticleRandomTest, AUseRepeatsForItsParticleAndOffsetsDecorrelate)
{
    const uint32_t particleSeed = 0xDEADBEEFu;
    const uint32_t colourOffset = 0x591BC05Cu;
    const uint32_t speedColourOffset = 0x40EB95E4u;
    const float first = ParticleRandom::ForUse(particleSeed, colourOffset);
    EXPECT_EQ(ParticleRandom::ForUse(particleSeed, colourOffset), first);
    EXPECT_NE(ParticleRandom::ForUse(particleSeed, speedColourOffset), first);
    // The add wraps: a seed near the top with a large offset is still a valid use.
    EXPECT_EQ(ParticleRandom::ForUse(0xFFFFFFFFu, 2u), ParticleRandom::Float01(1u));
}

TEST(ParticleRandomTest, FourLanesMatchTheScalarValues)
{
    const uint32_t seeds[4] = {0u, 1u, 0x12345678u, 0xFFFFFFFFu};
    float lanes[4];
    ParticleRandom::Float4(lanes, seeds);
    for (uint32_t lane = 0; lane < 4; ++lane)
        EXPECT_EQ(lanes[lane], ParticleRandom::Float01(seeds[lane])) << lane;
    // The four-lane use, whose 32-bit products SSE2 builds from two 64-bit multiplies.
    alignas(16) const uint32_t high[4] = {0x80000000u, 0xFFFFFFF0u, 0x7FFFFFFFu, 0xDEADBEEFu};
    alignas(16) float uses[4];
    _mm_store_ps(uses, ParticleRandom::ForUse4(high, 0x9D3F0A61u));
    for (uint32_t lane = 0; lane < 4; ++lane)
        EXPECT_EQ(uses[lane], ParticleRandom::ForUse(high[lane], 0x9D3F0A61u)) << lane;
}

}  // namespace
