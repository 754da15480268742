#include "core/base/random_state.h"

namespace {
constinit GlobalRandomState globalRandomState{};

constexpr uint32_t LaneSeedStep = 367;
constexpr uint32_t WordMultiplier = 1812433253u;
}  // namespace

GlobalRandomState* GetGlobalRandomState() { return &globalRandomState; }

void RandomState4::Seed(uint32_t seed)
{
    for (uint32_t lane = 0; lane < LaneCount; ++lane) {
        uint32_t word = seed + LaneSeedStep * lane;
        for (uint32_t wordIndex = 0; wordIndex < 4; ++wordIndex) {
            words[wordIndex * LaneCount + lane] = word;
            word = word * WordMultiplier + 1u;
        }
    }
}
