/*
 * Multiplies particle sizes by curves read at a time derived from speed. ScaleSizes works on whole
 * render arrays in groups of four, handing the curve kernels a callback that computes the times;
 * ScaleOne does the same arithmetic for a single record. Both take scale and offset from the same
 * mapping and use the same SeedOffset, so a change to the time formula or the seed in one has to
 * be repeated in the other.
 */
#include "modules/particles/modules/size_by_speed_module.h"

#include <algorithm>
#include <cmath>

#include "modules/particles/modules/size_curve_kernels.h"
#include "modules/particles/particle_record.h"

void ParticleSizeBySpeed::Reset()
{
    enabled = 0;
    separateAxes = 0;
    speedRange = Vector2f(0.0f, 1.0f);
    for (MinMaxCurve* curve : {&sizeX, &sizeY, &sizeZ}) {
        *curve = MinMaxCurve();
        // The assignment above replaces the whole curve, so the mode has to be set after it.
        curve->mode = MinMaxCurve::Curve;
    }
}

void ParticleSizeBySpeed::ScaleSizes(const ParticleData& data, float* const (&sizes)[3]) const
{
    // A range of (2, 6) gives scale 0.25 and offset -0.5, so a speed of 4 reads the curve at 0.5.
    const SpeedRange::ScaleOffset map = SpeedRange::ToScaleOffset(speedRange.x, speedRange.y);
    const __m128 scale = _mm_set1_ps(map.scale);
    const __m128 offset = _mm_set1_ps(map.offset);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(SpeedTimeMax);
    const float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                                data.animatedVelocity[2].Floats()};
    // The kernel calls this per group and per axis; a constant curve never does. The aligned loads
    // need at to be a multiple of four.
    auto times = [&](uint32_t at) {
        __m128 squared = zero;
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 v = _mm_add_ps(_mm_load_ps(velocity[axis] + at), _mm_load_ps(animated[axis] + at));
            squared = _mm_add_ps(squared, _mm_mul_ps(v, v));
        }
        const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(squared), scale), offset);
        // The operand order matters: _mm_max_ps returns its second operand when one is NaN, so a
        // NaN time becomes 0.
        return _mm_min_ps(_mm_max_ps(t, zero), top);
    };
    const __m128 floor = _mm_set1_ps(SizeFloor);
    for (int axis = 0; axis < (data.hasSize3D ? 3 : 1); ++axis)
        SizeCurveKernels::ScaleAxis(data, sizes[axis],
                                    SizeCurveKernels::CurveForAxis(sizeX, sizeY, sizeZ, separateAxes != 0, axis),
                                    SeedOffset, floor, times);
}

void ParticleSizeBySpeed::ScaleOne(const ParticleRecord& particle, bool threeAxes, float (&sizes)[3]) const
{
    const SpeedRange::ScaleOffset map = SpeedRange::ToScaleOffset(speedRange.x, speedRange.y);
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float v = particle.velocity[axis] + particle.animatedVelocity[axis];
        squared += v * v;
    }
    const float t = std::min(std::max(std::sqrt(squared) * map.scale + map.offset, 0.0f), SpeedTimeMax);
    const float r = ParticleRandom::ForUse(particle.randomSeed, SeedOffset);
    SizeCurveKernels::ScaleOneParticle(sizeX, sizeY, sizeZ, separateAxes != 0, threeAxes, t, r, sizes);
}
