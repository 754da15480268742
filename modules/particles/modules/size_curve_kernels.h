#pragma once
// Internal to the two size modules: the kernels that multiply one axis of the render data's
// size copies by a curve, and the one-particle evaluation. The curve's mode and optimised
// flag pick the kernel once per axis; a module supplies only the curve time of a group (or
// of one record) and the offset of its random value. Promises nothing to other callers.

#include <cstdint>
#include <xmmintrin.h>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/polynomial_lanes_wide.h"

namespace SizeCurveKernels {

// The three curves of a size module, chosen by axis: x alone without separate axes.
inline const MinMaxCurve& CurveForAxis(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z,
                                       bool separateAxes, int axis)
{
    if (!separateAxes || axis == 0)
        return x;
    return axis == 1 ? y : z;
}

// sizes[i] *= max(floor, m(i)) for the groups of four below the count; m from the group's
// curve value, `times(at)` giving a group's four curve times.
template <class Multiplier>
void ScaleGroups(const ParticleData& data, float* sizes, uint32_t seedOffset, __m128 floor, Multiplier multiplier)
{
    const uint32_t count = data.ParticleCount();
    const uint32_t* seeds = data.randomSeed.Words();
    for (uint32_t at = 0; at < count; at += 4) {
        const __m128 m = _mm_max_ps(floor, multiplier(at, seeds + at, seedOffset));
        _mm_store_ps(sizes + at, _mm_mul_ps(_mm_load_ps(sizes + at), m));
    }
}

template <class Times>
void ScaleConstant(const ParticleData& data, float* sizes, const MinMaxCurve& curve, uint32_t seedOffset, __m128 floor,
                   Times&)
{
    const __m128 value = _mm_set1_ps(curve.scalar);
    ScaleGroups(data, sizes, seedOffset, floor, [&](uint32_t, const uint32_t*, uint32_t) { return value; });
}

template <class Times>
void ScaleTwoCurvesFast(const ParticleData& data, float* sizes, const MinMaxCurve& curve, uint32_t seedOffset,
                        __m128 floor, Times& times)
{
    const MinMaxCurveLanes lanes(curve);
    ScaleGroups(data, sizes, seedOffset, floor, [&](uint32_t at, const uint32_t* seeds, uint32_t offset) {
        return lanes.Evaluate(times(at), ParticleRandom::ForUse4(seeds, offset));
    });
}

template <class Times>
void ScaleCurveFast(const ParticleData& data, float* sizes, const MinMaxCurve& curve, uint32_t seedOffset, __m128 floor,
                    Times& times)
{
    const PolynomialLanes lanes(curve.maxPolynomial);
    ScaleGroups(data, sizes, seedOffset, floor,
                [&](uint32_t at, const uint32_t*, uint32_t) { return lanes.Evaluate(times(at)); });
}

template <class Times>
void ScaleKeys(const ParticleData& data, float* sizes, const MinMaxCurve& curve, uint32_t seedOffset, __m128 floor,
               Times& times)
{
    // Keyed evaluation through caches of this call: geometry jobs of several cameras may read
    // the same module at once.
    MinMaxCurveCaches caches;
    ScaleGroups(data, sizes, seedOffset, floor, [&](uint32_t at, const uint32_t* seeds, uint32_t offset) {
        return curve.Evaluate4General(times(at), ParticleRandom::ForUse4(seeds, offset), caches);
    });
}

// Whether ScaleAxis picks ScaleCurveFast for the curve: optimised, one curve.
inline bool UsesCurveFast(const MinMaxCurve& curve)
{
    return curve.mode != MinMaxCurve::Constant && curve.isOptimized && !curve.UsesMinCurve();
}

// One axis of the store's sizes by the kernel the curve's mode and flag choose.
template <class Times>
void ScaleAxis(const ParticleData& data, float* sizes, const MinMaxCurve& curve, uint32_t seedOffset, __m128 floor,
               Times& times)
{
    if (curve.mode == MinMaxCurve::Constant)
        ScaleConstant(data, sizes, curve, seedOffset, floor, times);
    else if (!curve.isOptimized)
        ScaleKeys(data, sizes, curve, seedOffset, floor, times);
    else if (curve.UsesMinCurve())
        ScaleTwoCurvesFast(data, sizes, curve, seedOffset, floor, times);
    else
        ScaleCurveFast(data, sizes, curve, seedOffset, floor, times);
}

// ScaleCurveFast with the curve time ages[i] * timeFactor, eight lanes at a time and the last
// group of four as ScaleCurveFast does it: the same bits, for processors with AVX.
__attribute__((target("avx"))) inline void ScaleCurveFastWide(const ParticleData& data, const float* ages, float* sizes,
                                                              const MinMaxCurve& curve, float timeFactor, float floor)
{
    const uint32_t end = (data.ParticleCount() + 3) & ~3u;
    const PolynomialLanesWide lanes(curve.maxPolynomial);
    const __m256 factor = _mm256_set1_ps(timeFactor);
    const __m256 least = _mm256_set1_ps(floor);
    uint32_t at = 0;
    for (; at + 8 <= end; at += 8) {
        const __m256 m = _mm256_max_ps(least, lanes.Evaluate(_mm256_mul_ps(_mm256_loadu_ps(ages + at), factor)));
        _mm256_storeu_ps(sizes + at, _mm256_mul_ps(_mm256_loadu_ps(sizes + at), m));
    }
    if (at < end) {
        const PolynomialLanes last(curve.maxPolynomial);
        const __m128 m = _mm_max_ps(_mm_set1_ps(floor), last.Evaluate(_mm_mul_ps(_mm_load_ps(ages + at), _mm_set1_ps(timeFactor))));
        _mm_store_ps(sizes + at, _mm_mul_ps(_mm_load_ps(sizes + at), m));
    }
}

// The value of the curve at time t for one particle with random value r, as the kernel the
// curve picks computes it for a lane but without its floor: an optimised curve of two
// constants reads its caches too.
inline float EvaluateOne(const MinMaxCurve& curve, float t, float r)
{
    if (curve.mode == MinMaxCurve::Constant)
        return curve.scalar;
    if (curve.isOptimized)
        return _mm_cvtss_f32(curve.EvaluateOptimized4(_mm_set1_ps(t), _mm_set1_ps(r)));
    MinMaxCurveCaches caches;
    return _mm_cvtss_f32(curve.Evaluate4General(_mm_set1_ps(t), _mm_set1_ps(r), caches));
}

// size *= v for v above 0; a curve value of 0 or below (or NaN) makes the size 0.
inline void ScaleOneSize(float& size, float v) { size = v > 0.0f ? size * v : 0.0f; }

// One particle's sizes scaled by its module's curves at curve time t: x alone, or the three axes.
inline void ScaleOneParticle(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes,
                             bool threeAxes, float t, float r, float (&sizes)[3])
{
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
        ScaleOneSize(sizes[axis], EvaluateOne(CurveForAxis(x, y, z, separateAxes, axis), t, r));
}

}  // namespace SizeCurveKernels
