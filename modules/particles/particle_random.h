#pragma once
// Per-particle random values. A use never advances shared state: it seeds a fresh xorshift128
// generator from the particle's seed plus the use's own 32-bit offset and takes the first
// value, so the value repeats for the particle's whole life and uses with different offsets
// are decorrelated.
//
// Pure functions: safe in any job.

#include <cstdint>
#include <emmintrin.h>

namespace ParticleRandom {

// The first value in [0, 1) of a generator seeded from seed (offset 0).
float Float01(uint32_t seed);
// The value of the use with this offset for a particle of this seed (32-bit wrap-around add).
inline float ForUse(uint32_t particleSeed, uint32_t offset) { return Float01(particleSeed + offset); }
// ForUse of four particles at once: lane i from seeds[i] (16-byte aligned) plus the offset.
__m128 ForUse4(const uint32_t* seeds, uint32_t offset);
// Four lanes seeded from seeds and stepped once.
void Float4(float out[4], const uint32_t (&seeds)[4]);

}  // namespace ParticleRandom
