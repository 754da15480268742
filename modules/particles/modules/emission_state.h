#pragma once
// EmissionState: what the emission evaluation carries from one step to the next, the distance
// spacing, the carried fraction of a particle and its generator.

#include "math/random.h"

struct EmissionState {
    float spacing = 0.0f;
    float accumulator = 0.0f;
    RandomState random{};

    // Spacing and carried fraction 0, the generator seeded from seed.
    void Reset(uint32_t seed)
    {
        spacing = 0.0f;
        accumulator = 0.0f;
        Random::InitState(random, seed);
    }
};
