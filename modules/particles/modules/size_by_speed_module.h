#pragma once
// ParticleSizeBySpeed: scales each particle's drawn size by a curve over its speed, the
// length of velocity plus animated velocity mapped through speedRange onto curve times 0 to
// 1. The twin of ParticleSizeOverLifetime (same curves, kernels and places of use); the
// render data applies it after that module.
//
// Stored form (no version of its own), after the module base: sizeX, sizeY, sizeZ
// (MinMaxCurve), speedRange (two floats, lower and upper), separateAxes (bool), alignment
// to 4. Invariant after every transfer (Validate): lower at most upper - MinSpeedSpan.
// Property writes of the range are stored as given; the mapping reads an unordered range
// as (lower, lower + MinSpeedSpan).
//
// Threads: as ParticleSizeOverLifetime.

#include <cstdint>

#include "math/vector2.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"
#include "modules/particles/modules/speed_range.h"

class ParticleData;
class ParticlePropertyAccessor;
struct ParticleRecord;

struct ParticleSizeBySpeed : ParticleModule {
    static constexpr const char* TypeName = "ParticleSizeBySpeed";
    static constexpr uint32_t MinimumStreamSize =
        ParticleModule::MinimumStreamSize + 3 * MinMaxCurve::MinimumStreamSize + 8 + 4;
    static constexpr uint32_t SeedOffset = 0u - 0x0C7A8091u;
    static constexpr float MinSpeedSpan = float(SpeedRange::Epsilon);
    // Upper clamp of the curve time, in both paths.
    static constexpr float SpeedTimeMax = 1.0f;
    static constexpr float SizeFloor = 0.0f;

    ParticleSizeBySpeed() { Reset(); }
    void Reset();
    void Validate() { SpeedRange::KeepOrdered(speedRange.x, speedRange.y); }
    void AfterRead() { Validate(); }

    MinMaxCurve sizeX;
    MinMaxCurve sizeY;
    MinMaxCurve sizeZ;
    Vector2f speedRange{0.0f, 1.0f};
    uint8_t separateAxes = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("sizeX", sizeX);
        visitor.Record("sizeY", sizeY);
        visitor.Record("sizeZ", sizeZ);
        visitor.Record("range", speedRange);
        visitor.Bool("separateAxes", separateAxes);
        visitor.Align();
    }

    void ScaleSizes(const ParticleData& data, float* const (&sizes)[3]) const;
    void ScaleOne(const ParticleRecord& particle, bool threeAxes, float (&sizes)[3]) const;

    // 0..2 the scalars of sizeX, sizeY, sizeZ; 3 and 4 the range's lower and upper end.
    static constexpr int32_t PropertyCount = 5;
    static ParticlePropertyAccessor& PropertyAccessor();
};
