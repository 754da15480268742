#include "math/random.h"

namespace {
constexpr uint32_t WordMultiplier = 1812433253u;
}

void Random::InitState(RandomState& state, uint32_t seed)
{
    state.x = seed;
    state.y = state.x * WordMultiplier + 1u;
    state.z = state.y * WordMultiplier + 1u;
    state.w = state.z * WordMultiplier + 1u;
}

uint32_t Random::NextUInt(RandomState& state)
{
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}
