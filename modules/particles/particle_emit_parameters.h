#pragma once
// ParticleEmitParameters: what a script passes to EmitWithParameters, a particle record and
// one byte per group of values it supplies (the rest come from the initial module), then
// whether the shape still places a supplied position. Fixed-width, mirrored by the scripts.

#include <cstddef>
#include <cstdint>

#include "modules/particles/particle_record.h"

struct ParticleEmitParameters {
    ParticleRecord particle;
    uint8_t positionSupplied;
    uint8_t velocitySupplied;
    uint8_t rotationAxisSupplied;
    uint8_t rotationSupplied;
    uint8_t angularVelocitySupplied;
    uint8_t sizeSupplied;
    uint8_t colorSupplied;
    uint8_t randomSeedSupplied;
    uint8_t lifetimeSupplied;
    uint8_t shapeAppliedToPosition;
};
static_assert(offsetof(ParticleEmitParameters, positionSupplied) == 120, "the record, then the flags");
static_assert(offsetof(ParticleEmitParameters, shapeAppliedToPosition) == 129, "ten flag bytes");
