/*
 * Converts short keyed curves into two cubic segments and evaluates their first and second
 * integrals over the unit age. BuildFromCurve comes first and yields the value form; then either
 * Integrate or DoubleIntegrate rescales the same coefficients in place, once. The evaluators and
 * range finders cannot tell which form they hold, so each must be called on the form it is named
 * for.
 */
#include "modules/particles/optimized_polynomial_curve.h"

#include <cmath>

#include "modules/particles/cubic_real_roots.h"
#include "modules/particles/polynomial_factors.h"

namespace {
// How far from 0 and 1 the end keys may lie and still count as spanning the unit age.
constexpr double EndKeyTolerance = 1e-5;

using PolynomialFactors::Horner;

void Scale(float* segment, const float* factors)
{
    for (int32_t i = 0; i < 4; ++i)
        segment[i] *= factors[i];
}

// Scalar twin of EvaluateIntegral4. Past the split, segment 0 stays at its full integral while
// segment 1 adds its own: with the split at 0.25, time 0.75 gives a = 0.25 and e = 0.5.
float IntegralAt(const OptimizedPolynomialCurve& curve, float t)
{
    const float a = std::fmin(t, curve.splitTime);
    const float e = std::fmax(0.0f, t - curve.splitTime);
    return Horner(curve.segments[0], a) * a + Horner(curve.segments[1], e) * e;
}
}  // namespace

bool OptimizedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    const uint32_t n = curve.keys.Size();
    // The rejections come before the first write, so a refused curve leaves the object as it was.
    if (n > 3)
        return false;
    if (n > 1) {
        const double first = curve.keys[0].time;
        const double last = curve.keys[n - 1].time;
        // Written as negated comparisons so that a NaN key time is refused too.
        if (!(std::fabs(first) <= EndKeyTolerance) || !(std::fabs(last - 1.0) <= EndKeyTolerance))
            return false;
    }
    *this = OptimizedPolynomialCurve{};
    // No keys make the zero curve, which counts as a success.
    if (n == 0)
        return true;
    if (n == 1) {
        // One key is a constant whatever its time, so only the constant coefficient is set.
        segments[0][3] = curve.keys[0].value * scale;
        segments[1][3] = segments[0][3];
        return true;
    }
    auto store = [&curve](float* segment, int32_t lhs, int32_t rhs) {
        CurveSegmentCache cache;
        curve.BuildSegmentCache(cache, lhs, rhs, 0.0f);
        segment[0] = cache.coeff3;
        segment[1] = cache.coeff2;
        segment[2] = cache.coeff1;
        segment[3] = cache.coeff0;
    };
    store(segments[0], 0, 1);
    if (n == 3) {
        store(segments[1], 1, 2);
        splitTime = curve.keys[1].time;
    } else {
        // With two keys the split stays at 1, so times within the unit age use segment 0 alone.
        for (int32_t i = 0; i < 4; ++i)
            segments[1][i] = segments[0][i];
    }
    for (float* segment : segments)
        for (int32_t i = 0; i < 4; ++i)
            segment[i] *= scale;
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    for (float* segment : segments)
        Scale(segment, PolynomialFactors::Integration);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // The integral up to the split needs the first-integral coefficients, so it is worked out on a
    // copy before the segments are scaled for the double integral.
    float integrated[4] = {segments[0][0], segments[0][1], segments[0][2], segments[0][3]};
    Scale(integrated, PolynomialFactors::Integration);
    splitIntegral = Horner(integrated, splitTime) * splitTime;
    for (float* segment : segments)
        Scale(segment, PolynomialFactors::DoubleIntegration);
}

__m128 OptimizedPolynomialCurve::EvaluateIntegral4(__m128 times) const
{
    const __m128 split = _mm_set1_ps(splitTime);
    const __m128 a = _mm_min_ps(times, split);
    // Clamped to 0 before the split, so segment 1 adds nothing there and no lane needs a branch.
    const __m128 e = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(times, split));
    return _mm_add_ps(_mm_mul_ps(Horner(segments[0], a), a), _mm_mul_ps(Horner(segments[1], e), e));
}

__m128 OptimizedPolynomialCurve::EvaluateDoubleIntegral4(__m128 times) const
{
    const __m128 split = _mm_set1_ps(splitTime);
    const __m128 a = _mm_min_ps(times, split);
    const __m128 e = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(times, split));
    const __m128 first = _mm_mul_ps(Horner(segments[0], a), _mm_mul_ps(a, a));
    const __m128 second = _mm_mul_ps(Horner(segments[1], e), _mm_mul_ps(e, e));
    // What the first integral had reached at the split keeps accumulating linearly afterwards. For
    // a constant 2 split at 0.5, splitIntegral is 1, and time 1 gives 0.25 + 0.25 + 0.5 x 1 = 1,
    // the double integral of 2.
    return _mm_add_ps(_mm_add_ps(first, second), _mm_mul_ps(e, _mm_set1_ps(splitIntegral)));
}

__m128 OptimizedPolynomialCurve::FindIntegralRange() const
{
    // Starting from zeros already covers time 0, where the integral is 0.
    __m128 range = _mm_setzero_ps();
    const float starts[2] = {0.0f, splitTime};
    const float ends[2] = {splitTime, 1.0f};
    for (int32_t s = 0; s < 2; ++s) {
        // The integral is seg(u) * u, so its derivative has coefficients 4, 3, 2, 1 times.
        const float* c = segments[s];
        float roots[3];
        const int32_t count = SolveCubicRealRoots(roots, 4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3]);
        for (int32_t i = 0; i < count; ++i) {
            const float t = starts[s] + roots[i];
            // Roots are in time since the segment's start and count only inside the segment; its
            // end is tested separately below. A curve falling from 1 to -1 has the integral t -
            // t^2, whose root at 0.5 gives 0.25, so the range is 0 to 0.25.
            if (roots[i] >= 0.0f && t < ends[s])
                ExtendRange4(range, _mm_set1_ps(IntegralAt(*this, t)));
        }
        ExtendRange4(range, _mm_set1_ps(IntegralAt(*this, ends[s])));
    }
    return range;
}

// Samples instead of solving, so an extreme between two sample times is met only as closely as its
// neighbours come.
__m128 OptimizedPolynomialCurve::FindDoubleIntegralRange() const
{
    __m128 range = _mm_setzero_ps();
    __m128 times = _mm_loadu_ps(PolynomialFactors::RangeSampleTimes);
    for (int32_t group = 0; group < PolynomialFactors::RangeSampleGroups; ++group) {
        ExtendRange4(range, EvaluateDoubleIntegral4(times));
        times = _mm_add_ps(times, _mm_set1_ps(PolynomialFactors::RangeSampleStep));
    }
    return range;
}

__m128 ExtendRange4(__m128& range, __m128 values)
{
    // Horizontal minimum and maximum of the four values.
    __m128 lo = _mm_min_ps(values, _mm_shuffle_ps(values, values, _MM_SHUFFLE(2, 3, 0, 1)));
    // The first shuffle swapped neighbours and this one swaps halves: 3, 1, 4, 2 becomes 1, 1, 2,
    // 2 and then 1 in every lane.
    lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    __m128 hi = _mm_max_ps(values, _mm_shuffle_ps(values, values, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, range);
    lanes[0] = std::fmin(lanes[0], _mm_cvtss_f32(lo));
    lanes[1] = std::fmax(lanes[1], _mm_cvtss_f32(hi));
    range = _mm_load_ps(lanes);
    return range;
}
