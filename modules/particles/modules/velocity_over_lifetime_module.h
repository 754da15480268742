#pragma once
// ParticleVelocityOverLifetime: an extra velocity over each particle's normalised age, one
// curve per axis, given in the system's space or (inWorldSpace) in world space. Every step
// adds it to the animated velocity, which the main module clears first; new particles are
// moved by the distance the velocity carried them over their age so far. Curves of a
// polynomial form make the motion closed-form, and the predicted bounds then widen by the
// distances the velocity can carry a particle over its life.
//
// Stored form (no version of its own), after the module base: velocityX, velocityY,
// velocityZ (MinMaxCurve), inWorldSpace (bool), alignment to 4. Nothing is validated.
//
// Per particle the three random values (z, y, x, in draw order) come from one four-lane
// generator seeded by the particle's seed plus SeedOffset, so they repeat every frame.
//
// Threads: both kernels run in the system's update job on the store it owns.

#include <cstdint>

#include "math/minmax_aabb.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;
struct Matrix4x4f;

struct ParticleVelocityOverLifetime : ParticleModule {
    static constexpr const char* TypeName = "ParticleVelocityOverLifetime";
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 3 * MinMaxCurve::MinimumStreamSize + 4;
    static constexpr uint32_t SeedOffset = 0x5E2C9A17u;
    // Curve time per unit of age fraction.
    static constexpr float AgeTimeFactor = 1.0f;

    // The kernel an update runs, chosen once from the three curves together.
    enum class Kernel { AddConstant, AddKeys, AddTwoCurvesFast, AddCurvesFast };

    ParticleVelocityOverLifetime() { Reset(); }
    void Reset();

    MinMaxCurve velocityX;
    MinMaxCurve velocityY;
    MinMaxCurve velocityZ;
    uint8_t inWorldSpace = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("x", velocityX);
        visitor.Record("y", velocityY);
        visitor.Record("z", velocityZ);
        visitor.Bool("inWorldSpace", inWorldSpace);
        visitor.Align();
    }

    Kernel ChooseKernel() const;
    // Adds the velocity to the animated velocity of the groups from first (a multiple of 4)
    // below end.
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                uint32_t end);
    // Moves the groups from first below end by the integral of the velocity over their age,
    // then adds each particle's velocity to its animated velocity.
    void ApplyAtEmission(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                         uint32_t end) const;

    // Whether every curve has a polynomial form, so that the motion is a closed-form function
    // of age.
    bool IsClosedForm() const;
    // The box of displacements the velocity can cause over a particle's life of `time`
    // seconds: each axis's integral over normalised age 0..1, lowest to highest, times the
    // time; turned by the rotation part of `matrix` when the velocity is given in world space.
    MinMaxAABB GetBoundsExtent(const Matrix4x4f& matrix, float time) const;

    // 0..2 the scalars of velocityX, velocityY, velocityZ.
    static constexpr int32_t PropertyCount = 3;
    static ParticlePropertyAccessor& PropertyAccessor();
};
