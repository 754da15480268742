#pragma once
// The two modules that spin particles. Both add direction x curve(t) to the store's angular
// velocity streams each update (the gravity kernel clears them first while either module is
// on), where t is the particle's normalised age or its speed mapped from a range onto
// [0, 1], and the direction is -1 for a share flipChance of the particles (the initial
// module's), else 1. Without perAxis only the z curve drives the z stream. Nothing is
// multiplied by the time step: the stream holds this step's angular velocity in radians per
// second, which the integration turns into rotation.
//
// Stored forms, version 1: the shared three-curve layout; the by-speed module then the
// range (min, max).
//
// Threads: the updates and the spawn step run in the system's update job and write only
// the given particles' streams.

#include <cstdint>
#include <xmmintrin.h>

#include "math/vector2.h"
#include "modules/particles/modules/triple_curve_module.h"

class ParticleData;
class ParticlePropertyAccessor;

struct AngularVelocityByAgeModule : TripleCurveModule {
    static constexpr const char* TypeName = "AngularVelocityByAgeModule";
    static constexpr int32_t Version = 1;
    // The z curve's default: an eighth of a turn a second.
    static constexpr float AngularDefault = 0.7853981634f;
    static constexpr uint32_t BlendSeedOffset = 0x2C5E8A71u;
    static constexpr uint32_t FlipSeedOffset = 0x95F3D20Bu;

    AngularVelocityByAgeModule();

    // Pass-1 kernel over the groups from `first` (a multiple of 4) below `end`.
    void Update(ParticleData& data, uint32_t first, uint32_t end, __m128 flipChance);
    // The closed-form spawn step over every particle of the store: rotation += direction x the
    // curve's integral over the particle's normalised age x its lifetime. The integral is
    // built from the curves themselves whatever the mode, so a constant-mode curve whose max
    // curve is not flat integrates that curve times the scalar.
    void IntegrateAtSpawn(ParticleData& data, __m128 flipChance) const;

    // 0..2 the scalars of x, y, z.
    static constexpr int32_t PropertyCount = 3;
    static ParticlePropertyAccessor& PropertyAccessor();
};

struct AngularVelocityBySpeedModule : TripleCurveModule {
    static constexpr const char* TypeName = "AngularVelocityBySpeedModule";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = TripleCurveModule::MinimumStreamSize + 8;
    static constexpr uint32_t BlendSeedOffset = 0x6B0D47E3u;
    static constexpr uint32_t FlipSeedOffset = 0xD3A9165Fu;

    AngularVelocityBySpeedModule();

    Vector2f speedRange{0.0f, 1.0f};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        TripleCurveModule::Fields(visitor);
        visitor.Record("range", speedRange);
    }
    void AfterRead() { AfterTransfer(); }
    // A range whose max is not above min + the speed-range epsilon gets max := that sum.
    void AfterTransfer();

    void Update(ParticleData& data, uint32_t first, uint32_t end, __m128 flipChance);

    // 0..2 the scalars of x, y, z; 3 and 4 the range's min and max.
    static constexpr int32_t PropertyCount = 5;
    static ParticlePropertyAccessor& PropertyAccessor();
};
