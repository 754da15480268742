/*
 * Fills four-lane generator states one lane at a time. Both Seed overloads share one recurrence
 * and differ only in the word each lane starts from.
 */
#include "core/base/random_state.h"

namespace {
constinit GlobalRandomState globalRandomState{};

constexpr uint32_t LaneSeedStep = 367;
constexpr uint32_t WordMultiplier = 1812433253u;

void SeedLane(RandomState4& state, uint32_t lane, uint32_t seed)
{
    uint32_t word = seed;
    for (uint32_t wordIndex = 0; wordIndex < 4; ++wordIndex) {
        // Consecutive words of a lane lie LaneCount apart: lane 2 fills indices 2, 6, 10 and 14.
        state.words[wordIndex * RandomState4::LaneCount + lane] = word;
        word = word * WordMultiplier + 1u;
    }
}

}  // namespace

GlobalRandomState* GetGlobalRandomState() { return &globalRandomState; }

void RandomState4::Seed(uint32_t seed)
{
    // A seed of 10 starts the lanes at 10, 377, 744 and 1111.
    for (uint32_t lane = 0; lane < LaneCount; ++lane)
        SeedLane(*this, lane, seed + LaneSeedStep * lane);
}

void RandomState4::Seed(const uint32_t (&seeds)[LaneCount])
{
    for (uint32_t lane = 0; lane < LaneCount; ++lane)
        SeedLane(*this, lane, seeds[lane]);
}
