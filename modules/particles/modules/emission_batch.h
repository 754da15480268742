#pragma once
// EmissionBatch: one emission recorded while a system simulates in closed form (24 bytes).
// The closed-form pass regenerates the batch's particles at their final ages from it.

#include <cstdint>

struct EmissionBatch {
    // Playback time at the end of the emission interval, seconds.
    float time;
    // Seconds since the batch was recorded; grows with every sub-step.
    float age;
    // The emission accumulator after the evaluation, and its spacing times the interval.
    float phase;
    float spacing;
    uint32_t count;
    // The first rateCount particles spread over the interval; the rest are burst particles.
    uint32_t rateCount;
};
static_assert(sizeof(EmissionBatch) == 24, "six 32-bit words");
