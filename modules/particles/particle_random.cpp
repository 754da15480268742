/*
 * Draws floats as the first output of a freshly seeded generator, for one seed or four, keeping
 * nothing between calls.
 */
#include "modules/particles/particle_random.h"

#include "core/base/random_state.h"

float ParticleRandom::Float01(uint32_t seed)
{
    const uint32_t x = seed;
    // The first step reads only x and w, so the two state words between them are never made.
    const uint32_t w = seed * SeededWMultiplier + SeededWAddend;
    const uint32_t t = x ^ (x << 11);
    const uint32_t next = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(next & RandomState4::FloatMantissaMask) * RandomState4::FloatMantissaScale;
}

void ParticleRandom::Float4(float out[4], const uint32_t (&seeds)[4])
{
    RandomState4 state;
    state.Seed(seeds);
    state.NextFloat(out);
}
