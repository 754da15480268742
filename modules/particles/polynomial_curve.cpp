/*
 * Turns a keyed animation curve into a short table of cubics and integrates it exactly.
 * BuildFromCurve fills the segments; then either Integrate or DoubleIntegrate rescales the
 * coefficients in place, once, after which the matching Evaluate and Find methods give correct
 * values. Offsets carry the integral reached at the end of one segment into the next, so a lookup
 * needs only the segment its time falls in.
 */
#include "modules/particles/polynomial_curve.h"

#include <algorithm>
#include <cmath>

#include "modules/particles/cubic_real_roots.h"
#include "modules/particles/polynomial_factors.h"
#include "modules/particles/optimized_polynomial_curve.h"

namespace {
// Ranges describe particle ages, which end at 1.
constexpr float LastAge = 1.0f;

using PolynomialFactors::Horner;

int32_t SegmentsNeeded(const AnimationCurve& curve)
{
    const uint32_t n = curve.keys.Size();
    // Nine keys from time 0 to time 1 need 8 segments and just fit. Eight keys from 0.1 to 0.9
    // need 7 plus a constant at either end, 9 in all, and do not.
    if (n < 2)
        return 1;
    return int32_t(n - 1) + (curve.keys[0].time != 0.0f ? 1 : 0) + (curve.keys[n - 1].time != 1.0f ? 1 : 0);
}

void Constant(float* segment, float value)
{
    segment[0] = segment[1] = segment[2] = 0.0f;
    segment[3] = value;
}

// Integral offsets from the coefficients as they are (before any integration scaling).
void ComputeIntegralOffsets(PolynomialCurve& curve)
{
    curve.integralOffsets[0] = 0.0f;
    for (int32_t i = 1; i < curve.segmentCount; ++i) {
        float integrated[4];
        for (int32_t k = 0; k < 4; ++k)
            integrated[k] = curve.segments[i - 1][k] * PolynomialFactors::Integration[k];
        // Only segments before the last are measured, so EndOfRange never enters a length. A
        // constant 2 that ends at 0.5 gives the next segment an offset of 2 * 0.5 = 1.
        const float d = curve.segmentEnd[i - 1] - curve.SegmentStart(i - 1);
        curve.integralOffsets[i] = curve.integralOffsets[i - 1] + Horner(integrated, d) * d;
    }
}

void ScaleAll(PolynomialCurve& curve, const float* factors)
{
    for (int32_t i = 0; i < curve.segmentCount; ++i)
        for (int32_t k = 0; k < 4; ++k)
            curve.segments[i][k] *= factors[k];
}

// Walks the segments for four times: each lane takes the value of the first segment whose end
// it does not pass, or the last segment's extrapolation.
template <class SegmentValue>
__m128 EvaluateBySegment(const PolynomialCurve& curve, __m128 times, SegmentValue value)
{
    // Segments that all four times have passed are skipped without being evaluated; the last one
    // is never skipped.
    int32_t i = 0;
    while (i < curve.segmentCount - 1 &&
           _mm_movemask_ps(_mm_cmple_ps(times, _mm_set1_ps(curve.segmentEnd[i]))) == 0)
        ++i;
    __m128 result = _mm_setzero_ps();
    __m128 open = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // Lanes still open are overwritten by each later segment until their time is reached. With
    // ends 0.5 and EndOfRange and times 0.1, 0.3, 0.6 and 0.9, the first two lanes close after
    // segment 0 and the other two take segment 1. A time equal to an end belongs to the earlier
    // segment.
    for (; i < curve.segmentCount && _mm_movemask_ps(open) != 0; ++i) {
        const __m128 u = _mm_sub_ps(times, _mm_set1_ps(curve.SegmentStart(i)));
        const __m128 v = value(i, u);
        result = _mm_or_ps(_mm_and_ps(open, v), _mm_andnot_ps(open, result));
        open = _mm_andnot_ps(_mm_cmple_ps(times, _mm_set1_ps(curve.segmentEnd[i])), open);
    }
    return result;
}

float IntegralAt(const PolynomialCurve& curve, int32_t i, float u)
{
    // Holds only once Integrate has scaled the coefficients.
    return Horner(curve.segments[i], u) * u + curve.integralOffsets[i];
}
}  // namespace

bool PolynomialCurve::IsOptimizable(const AnimationCurve& curve) { return SegmentsNeeded(curve) <= MaxSegments; }

bool PolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    // A longer curve would run past the fixed segment tables.
    if (!IsOptimizable(curve))
        return false;
    *this = PolynomialCurve{};
    segmentEnd[0] = EndOfRange;
    const uint32_t n = curve.keys.Size();
    if (n == 0)
        return true;
    if (n == 1) {
        Constant(segments[0], curve.keys[0].value * scale);
        return true;
    }
    int32_t s = 0;
    // Keys at 0.2 and 0.8 give three segments: a constant up to 0.2, the cubic up to 0.8 and a
    // constant from there on. Values go in unscaled, because ScaleAll applies the scale to the
    // whole table at the end.
    if (curve.keys[0].time != 0.0f) {
        Constant(segments[s], curve.keys[0].value);
        segmentEnd[s++] = curve.keys[0].time;
    }
    for (uint32_t k = 0; k + 1 < n; ++k) {
        CurveSegmentCache cache;
        curve.BuildSegmentCache(cache, int32_t(k), int32_t(k + 1), 0.0f);
        segments[s][0] = cache.coeff3;
        segments[s][1] = cache.coeff2;
        segments[s][2] = cache.coeff1;
        segments[s][3] = cache.coeff0;
        segmentEnd[s++] = curve.keys[k + 1].time;
    }
    if (curve.keys[n - 1].time != 1.0f) {
        Constant(segments[s], curve.keys[n - 1].value);
        segmentEnd[s++] = EndOfRange;
    }
    segmentCount = s;
    // When the last key is at 1, its cubic would otherwise end there; now later times extrapolate
    // it.
    segmentEnd[s - 1] = EndOfRange;
    const float scales[4] = {scale, scale, scale, scale};
    ScaleAll(*this, scales);
    return true;
}

void PolynomialCurve::Integrate()
{
    // The offsets need the unscaled coefficients, so they come before the scaling.
    ComputeIntegralOffsets(*this);
    ScaleAll(*this, PolynomialFactors::Integration);
}

void PolynomialCurve::DoubleIntegrate()
{
    ComputeIntegralOffsets(*this);
    ScaleAll(*this, PolynomialFactors::DoubleIntegration);
    // These offsets, in contrast, are computed from the scaled coefficients, so this loop must
    // follow ScaleAll.
    doubleIntegralOffsets[0] = 0.0f;
    for (int32_t i = 1; i < segmentCount; ++i) {
        const int32_t j = i - 1;
        const float d = std::max(0.0f, segmentEnd[j] - SegmentStart(j));
        doubleIntegralOffsets[i] =
            doubleIntegralOffsets[j] + Horner(segments[j], d) * d * d + integralOffsets[j] * d;
    }
}

__m128 PolynomialCurve::EvaluateIntegral4(__m128 times) const
{
    return EvaluateBySegment(*this, times, [this](int32_t i, __m128 u) {
        return _mm_add_ps(_mm_mul_ps(Horner(segments[i], u), u), _mm_set1_ps(integralOffsets[i]));
    });
}

__m128 PolynomialCurve::EvaluateDoubleIntegral4(__m128 times) const
{
    return EvaluateBySegment(*this, times, [this](int32_t i, __m128 u) {
        const __m128 value = _mm_mul_ps(Horner(segments[i], u), _mm_mul_ps(u, u));
        const __m128 carried = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(integralOffsets[i]), u),
                                          _mm_set1_ps(doubleIntegralOffsets[i]));
        return _mm_add_ps(value, carried);
    });
}

__m128 PolynomialCurve::FindIntegralRange() const
{
    // The integral at age 0 is 0, so a range that starts at 0 is exact there.
    __m128 range = _mm_setzero_ps();
    for (int32_t i = 0; i < segmentCount; ++i) {
        const float start = SegmentStart(i);
        if (start >= LastAge)
            break;
        const float end = std::min(segmentEnd[i], LastAge);
        const float* c = segments[i];
        float roots[3];
        // The factors undo the integration scaling, which makes this the source cubic. For 1 - 2u
        // the scaled form is -u + 1, the root is 0.5 and the integral there 0.25; at u = 1 it is 0
        // again, so the range is 0 to 0.25.
        const int32_t count = SolveCubicRealRoots(roots, 4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3]);
        for (int32_t r = 0; r < count; ++r)
            if (roots[r] >= 0.0f && start + roots[r] < end)
                ExtendRange4(range, _mm_set1_ps(IntegralAt(*this, i, roots[r])));
        ExtendRange4(range, _mm_set1_ps(IntegralAt(*this, i, end - start)));
    }
    return range;
}

__m128 PolynomialCurve::FindDoubleIntegralRange() const
{
    // An extreme that falls between two samples is missed, so this range is an estimate.
    __m128 range = _mm_setzero_ps();
    __m128 times = _mm_loadu_ps(PolynomialFactors::RangeSampleTimes);
    for (int32_t group = 0; group < PolynomialFactors::RangeSampleGroups; ++group) {
        ExtendRange4(range, EvaluateDoubleIntegral4(times));
        times = _mm_add_ps(times, _mm_set1_ps(PolynomialFactors::RangeSampleStep));
    }
    return range;
}
