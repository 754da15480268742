#pragma once
// LegacyParticle: one particle of the older, non-modular particle system, as its emitters
// make them. Records of one emitter lie side by side in the emitter's array.

#include <cstdint>

#include "math/vector3.h"

struct LegacyParticle {
    Vector3f position;
    Vector3f velocity;
    float size = 0.0f;
    // Radians.
    float rotation = 0.0f;
    // Radians per second.
    float angularVelocity = 0.0f;
    // Seconds left and seconds at birth: the emitter's per-particle set-up fills them.
    float energy = 0.0f;
    float startEnergy = 0.0f;
    // Packed RGBA, one byte a channel in memory order.
    uint32_t color = 0;
};
