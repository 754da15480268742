/*
 * Sets a curve to one of a few two-key shapes over [0, 1], and measures the values a keyed curve
 * reaches. The setters differ only in their keys and share one helper that replaces the keys and
 * then rebuilds the cache from them, so curve and cache stay in step.
 */
#include "modules/particles/standard_curves.h"

#include "modules/particles/cubic_real_roots.h"

namespace {
bool AssignAndBuild(AnimationCurve& curve, OptimizedPolynomialCurve& cache, const Keyframe (&keys)[2])
{
    // Assign drops keys of a non-finite time or value and resets the evaluation caches.
    curve.Assign(keys, keys + 2);
    return cache.BuildFromCurve(curve, 1.0f);
}
}  // namespace

bool SetCurveConstant(AnimationCurve& curve, OptimizedPolynomialCurve& cache, float value)
{
    const Keyframe keys[2] = {Keyframe(0.0f, value, 0.0f, 0.0f), Keyframe(1.0f, value, 0.0f, 0.0f)};
    return AssignAndBuild(curve, cache, keys);
}

bool SetCurveLinearRamp(AnimationCurve& curve, OptimizedPolynomialCurve& cache)
{
    // Only the slopes facing the segment, both 1, shape the line; the outer slopes are 0.
    const Keyframe keys[2] = {Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 0.0f)};
    return AssignAndBuild(curve, cache, keys);
}

bool SetCurveLine(AnimationCurve& curve, OptimizedPolynomialCurve& cache, float start, float end)
{
    // The keys are one second apart, so the rise is the slope: from 2 to 5 it is 3.
    const float slope = end - start;
    const Keyframe keys[2] = {Keyframe(0.0f, start, slope, slope), Keyframe(1.0f, end, slope, slope)};
    return AssignAndBuild(curve, cache, keys);
}

__m128 FindCurveValueRange(__m128 range, const AnimationCurve& curve)
{
    const uint32_t n = curve.keys.Size();
    if (n == 0)
        return range;
    // This covers a single-key curve, for which the loop does not run.
    ExtendRange4(range, _mm_set1_ps(curve.keys[0].value));
    for (uint32_t i = 0; i + 1 < n; ++i) {
        CurveSegmentCache segment;
        curve.BuildSegmentCache(segment, int32_t(i), int32_t(i + 1), 0.0f);
        const float duration = segment.endTime - segment.startTime;
        float roots[3];
        // The extremes lie where the derivative 3*c3*t^2 + 2*c2*t + c1 is zero, hence the leading
        // 0 for the cubic term. For t - t^2 the root is 0.5 and the value 0.25.
        const int32_t count =
            SolveCubicRealRoots(roots, 0.0f, 3.0f * segment.coeff3, 2.0f * segment.coeff2, segment.coeff1);
        for (int32_t r = 0; r < count; ++r)
            if (roots[r] >= 0.0f && segment.startTime + roots[r] < segment.endTime)
                ExtendRange4(range, _mm_set1_ps(segment.Evaluate(segment.startTime + roots[r])));
        ExtendRange4(range, _mm_set1_ps(segment.Evaluate(segment.startTime + duration)));
    }
    return range;
}
