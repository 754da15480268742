#pragma once
// VelocityLimitModule: slows particles faster than a limit, on their speed or on each axis of
// their velocity (per axis in world or in local space). Each step removes a share of the
// excess that grows with `dampen` and the step's length: all of it with dampen 1, none with
// dampen 0. The limit applies to the whole motion of the step, the velocity plus the other
// modules' animated velocity; the stored velocity keeps the limited motion minus the
// animated part.
//
// Stored form, after the module base: x, y, z (the per-axis limits) and limit (curves),
// separateAxes, inWorldSpace (bool), alignment, dampen (f32).
// Invariants after every transfer (AfterTransfer): dampen in [0, 1] (NaN as 0), the four
// scalars at least 0 (NaN as 0), the optimised flags rebuilt. Property writes are not
// clamped; the kernel reads dampen clamped the same way, so a written value outside [0, 1]
// cannot turn the share into a NaN.
//
// Threads: Update runs in the system's update job and writes only its range's velocities.

#include <cstdint>
#include <xmmintrin.h>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;

struct VelocityLimitModule : ParticleModule {
    static constexpr const char* TypeName = "VelocityLimitModule";
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 4 * MinMaxCurve::MinimumStreamSize + 8;
    // Offset of the per-particle generator of the random limits.
    static constexpr uint32_t SeedOffset = 0x3D71A4E5u;
    // dampen is the share of the excess removed in a step of 1 / StepScale seconds.
    static constexpr float StepScale = 30.0f;
    // Below this squared speed a particle is at rest.
    static constexpr float RestThreshold = 1.0e-12f;

    VelocityLimitModule();

    MinMaxCurve limitX;
    MinMaxCurve limitY;
    MinMaxCurve limitZ;
    MinMaxCurve limit;
    uint8_t separateAxes = 0;
    uint8_t inWorldSpace = 0;
    float dampen = 1.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("x", limitX);
        visitor.Record("y", limitY);
        visitor.Record("z", limitZ);
        visitor.Record("limit", limit);
        visitor.Bool("separateAxes", separateAxes);
        visitor.Bool("inWorldSpace", inWorldSpace);
        visitor.Align();
        visitor.Float("dampen", dampen);
    }
    void AfterRead() { AfterTransfer(); }
    void AfterTransfer();

    // Per lane, with a = |value|: above the limit a moves toward it by the factor's share,
    // keeping the sign; otherwise the value is kept.
    static __m128 LimitComponent4(__m128 value, __m128 limit, __m128 factor);
    // The share of the excess removed in each lane's step.
    __m128 DampenFactor4(__m128 steps) const;

    // Pass-1 kernel over the groups from `first` (a multiple of 4) below `end`.
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                uint32_t end, const float (&dt)[4]);

    // 0..2 the per-axis scalars, 3 the speed limit's scalar, 4 dampen.
    static constexpr int32_t PropertyCount = 5;
    static ParticlePropertyAccessor& PropertyAccessor();
};
