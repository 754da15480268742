#include "modules/particles/particle_random.h"

#include "core/base/random_state.h"

namespace {
// After seeding from s, w = s * M^3 + (M^2 + M + 1) with M = 1812433253 (modulo 2^32), so
// the scalar form needs one multiply-add instead of three.
constexpr uint32_t SeededWMultiplier = 0x6AB51B9Du;
constexpr uint32_t SeededWAddend = 0x714ACB3Fu;
constexpr uint32_t FloatMantissaMask = 0x7FFFFFu;
constexpr float FloatMantissaScale = 1.0f / 8388608.0f;
}  // namespace

float ParticleRandom::Float01(uint32_t seed)
{
    const uint32_t x = seed;
    const uint32_t w = seed * SeededWMultiplier + SeededWAddend;
    const uint32_t t = x ^ (x << 11);
    const uint32_t next = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(next & FloatMantissaMask) * FloatMantissaScale;
}

void ParticleRandom::Float4(float out[4], const uint32_t (&seeds)[4])
{
    RandomState4 state;
    state.Seed(seeds);
    state.NextFloat(out);
}
