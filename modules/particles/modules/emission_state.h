#pragma once
// EmissionState: what the emission evaluation carries from one step to the next, the spacing
// of the rate-emitted particles, the carried fraction of a particle and its generator.

#include <cstdint>

#include "math/random.h"

struct EmissionState {
    // An amount below this gives spacing 1; it also widens a cycle's end for its bursts.
    static constexpr float Tolerance = 1.0e-4f;
    // The most particles one evaluation hands out; more are dropped with the carried part.
    static constexpr uint32_t MaxCount = 0x7FFFFFFFu;

    float spacing = 0.0f;
    float accumulator = 0.0f;
    RandomState random{0u, 1u, 0x6C078966u, 0x714ACB3Fu};

    // Spacing and carried fraction 0, the generator seeded from seed.
    void Reset(uint32_t seed)
    {
        spacing = 0.0f;
        accumulator = 0.0f;
        Random::InitState(random, seed);
    }

    // One draw, raw and as a float in [0, 1).
    uint32_t Next() { return Random::NextUInt(random); }
    float NextFloat() { return float(Next() & 0x7FFFFFu) * (1.0f / 8388608.0f); }

    // Adds amount to the carried fraction and takes its whole part as the rate count (at
    // least 0 and at most MaxCount, NaN as 0); answers rate count + burst total, at most
    // MaxCount.
    uint32_t Accumulate(uint32_t& rateCount, float amount, uint32_t burstTotal);
};
