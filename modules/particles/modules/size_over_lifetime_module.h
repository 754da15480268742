#pragma once
// ParticleSizeOverLifetime: scales each particle's drawn size by a curve over its normalised
// age, sizeX for every axis or, with separateAxes, one curve per axis. The store keeps its
// sizes: the module scales the render data's copies and the size of one particle record
// where a script asks for it.
//
// Stored form (no version of its own), after the module base: sizeX, sizeY, sizeZ
// (MinMaxCurve), separateAxes (bool), alignment to 4. Nothing is validated after a read.
//
// The defaults are fresh curves switched to mode 1 without a rebuild, so a module never read
// or written evaluates its keys until its curves are.
//
// Threads: ScaleSizes runs in geometry jobs, several at once, and only reads the module;
// ScaleOne runs on the main thread.

#include <cstdint>
#include <xmmintrin.h>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
struct ParticleRecord;

struct ParticleSizeOverLifetime : ParticleModule {
    static constexpr const char* TypeName = "ParticleSizeOverLifetime";
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 3 * MinMaxCurve::MinimumStreamSize + 4;
    // Added to the particle's seed for its random value between two curves.
    static constexpr uint32_t SeedOffset = 0u - 0x72D37BCFu;
    // Curve time per unit of age fraction.
    static constexpr float AgeTimeFactor = 1.0f;
    // The least multiplier of the four-wide kernels.
    static constexpr float SizeFloor = 0.0f;

    ParticleSizeOverLifetime() { Reset(); }
    void Reset();

    MinMaxCurve sizeX;
    MinMaxCurve sizeY;
    MinMaxCurve sizeZ;
    uint8_t separateAxes = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("sizeX", sizeX);
        visitor.Record("sizeY", sizeY);
        visitor.Record("sizeZ", sizeZ);
        visitor.Bool("separateAxes", separateAxes);
        visitor.Align();
    }

    // sizes: the x, y and z copies of all particles, each padded to whole groups; only x is
    // touched unless the store keeps three-axis sizes.
    void ScaleSizes(const ParticleData& data, float* const (&sizes)[3]) const;
    // One record's size, x alone or all three with threeAxes.
    void ScaleOne(const ParticleRecord& particle, bool threeAxes, float (&sizes)[3]) const;

    // 0..2 the scalars of sizeX, sizeY, sizeZ.
    static constexpr int32_t PropertyCount = 3;
    static ParticlePropertyAccessor& PropertyAccessor();
};
