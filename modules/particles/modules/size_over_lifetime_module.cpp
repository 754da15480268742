/*
 * Multiplies particle sizes by curves read at the particle's age as a fraction of its lifetime.
 * ScaleSizes reads the stored fractions and picks an eight-wide or four-wide kernel for each axis,
 * while ScaleOne works the fraction out from a record's lifetimes.
 */
#include "modules/particles/modules/size_over_lifetime_module.h"

#include "modules/particles/modules/size_curve_kernels.h"
#include "modules/particles/particle_record.h"

void ParticleSizeOverLifetime::Reset()
{
    enabled = 0;
    separateAxes = 0;
    for (MinMaxCurve* curve : {&sizeX, &sizeY, &sizeZ}) {
        *curve = MinMaxCurve();
        curve->mode = MinMaxCurve::Curve;
    }
}

void ParticleSizeOverLifetime::ScaleSizes(const ParticleData& data, float* const (&sizes)[3]) const
{
    const float* ages = data.ageFraction.Floats();
    const __m128 factor = _mm_set1_ps(AgeTimeFactor);
    auto times = [&](uint32_t at) { return _mm_mul_ps(_mm_load_ps(ages + at), factor); };
    const __m128 floor = _mm_set1_ps(SizeFloor);
    for (int axis = 0; axis < (data.hasSize3D ? 3 : 1); ++axis) {
        const MinMaxCurve& curve = SizeCurveKernels::CurveForAxis(sizeX, sizeY, sizeZ, separateAxes != 0, axis);
        // The wide kernel handles just a single optimised curve, which needs no random value. It
        // multiplies the ages by the factor itself, hence the raw ages instead of the times
        // callback.
        if (SizeCurveKernels::UsesCurveFast(curve) && WideLanes::Available())
            SizeCurveKernels::ScaleCurveFastWide(data, ages, sizes[axis], curve, AgeTimeFactor, SizeFloor);
        else
            SizeCurveKernels::ScaleAxis(data, sizes[axis], curve, SeedOffset, floor, times);
    }
}

void ParticleSizeOverLifetime::ScaleOne(const ParticleRecord& particle, bool threeAxes, float (&sizes)[3]) const
{
    // A lifetime of 4 with 1 remaining gives 0.75. A zero lifetime reads the curve at its start
    // instead of dividing by zero.
    const float t = particle.startLifetime != 0.0f
                        ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                        : 0.0f;
    const float r = ParticleRandom::ForUse(particle.randomSeed, SeedOffset);
    SizeCurveKernels::ScaleOneParticle(sizeX, sizeY, sizeZ, separateAxes != 0, threeAxes, t, r, sizes);
}
