#pragma once
// MinMaxCurve: a numeric particle setting. By mode: a constant (0), a curve over the
// normalised age (1), a random value between two curves (2) or two constants (3, the first
// key values), always times `scalar`; a mode outside 0..3 counts as a curve. Two polynomial
// caches (max, and min for modes 2 and 3 or max again) let four particles evaluate at once
// without key searches; `isOptimized` says both were built for the current settings.
//
// Invariant: after every change of scalar, mode or a curve, isOptimized equals
// RebuildOptimized(); writers never set it another way.
//
// Stored form: `scalar` (f32), `maxCurve` and `minCurve` (curve nodes), `mode` (i16), then
// alignment to 4; the caches are derived and never stored. Every read ends by rebuilding
// isOptimized, so the flag agrees with whatever the data held.
//
// Evaluation only reads the record but for the curves' own evaluation caches, so one record
// is evaluated by one job at a time; writes happen on the main thread with no job pending.

#include <cstdint>
#include <xmmintrin.h>

#include "math/curves/animation_curve.h"
#include "modules/particles/optimized_polynomial_curve.h"
#include "modules/particles/polynomial_curve.h"

// Evaluation caches a caller owns, so that several jobs can evaluate one curve's keys at once.
struct MinMaxCurveCaches {
    CurveSegmentCache maxCache;
    CurveSegmentCache minCache;
};

struct alignas(16) MinMaxCurve {
    enum Mode : int16_t { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 };

    // Scalar 1, mode 0, max curve flat at 1 and min curve flat at 0 with their caches built,
    // isOptimized false until the first rebuild.
    MinMaxCurve();

    OptimizedPolynomialCurve maxPolynomial;
    OptimizedPolynomialCurve minPolynomial;
    float scalar = 1.0f;
    int16_t mode = Constant;
    bool isOptimized = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    static constexpr const char* TypeName = "MinMaxCurve";
    static constexpr uint32_t MinimumStreamSize = 4 + 2 * AnimationCurve::MinimumStreamSize + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("scalar", scalar);
        visitor.Record("maxCurve", maxCurve);
        visitor.Record("minCurve", minCurve);
        visitor.Int16("mode", mode);
        visitor.Align();
    }
    void AfterRead() { isOptimized = RebuildOptimized(); }
    // Copies the caches, scalar, mode, the flag and both curves.
    void CopyFrom(const MinMaxCurve& source) { *this = source; }

    // Whether the mode reads minCurve as a curve or constant of its own.
    bool UsesMinCurve() const { return mode == TwoCurves || mode == TwoConstants; }

    // Builds maxPolynomial, then (only if that worked) minPolynomial from the curve the mode
    // selects, both with scale scalar; answers whether both were built.
    bool RebuildOptimized();
    // scalar := value (no clamping), then isOptimized := RebuildOptimized().
    void SetScalar(float value);

    // The four values for four ages and four random values in [0, 1).
    __m128 Eval4(__m128 ages, __m128 randoms);
    // Through the caches: lerp(min(t), max(t), r), as MinMaxCurveLanes evaluates it.
    __m128 EvaluateOptimized4(__m128 ages, __m128 randoms) const;
    // Through the keyed curves (modes 1 and 2).
    __m128 EvalKeys4(__m128 ages, __m128 randoms);
    // Eval4 for concurrent callers: the keyed path evaluates through the caller's caches and
    // leaves the curves' own caches alone.
    __m128 Evaluate4General(__m128 ages, __m128 randoms, MinMaxCurveCaches& caches) const;

    // The general forms of maxCurve and of the mode's second curve, scale scalar.
    bool IsPolynomialCapable() const;
    bool BuildPolynomials(PolynomialCurve& maxForm, PolynomialCurve& minForm) const;

    // Ranges (lane 0 minimum, lane 1 maximum): of the keyed values (times scalar, bounds not
    // reordered), and of the integral and double integral over ages [0, 1].
    __m128 FindValueRange() const;
    __m128 FindIntegralRange() const;
    __m128 FindDoubleIntegralRange() const;
    // The larger end of FindValueRange, whichever way the scalar orders it.
    float LargestValue() const;
};

// Both caches of an optimised curve as PolynomialLanes, made once before a loop over many
// groups.
struct MinMaxCurveLanes {
    PolynomialLanes min;
    PolynomialLanes max;

    explicit MinMaxCurveLanes(const MinMaxCurve& curve) : min(curve.minPolynomial), max(curve.maxPolynomial) {}

    __m128 Evaluate(__m128 ages, __m128 randoms) const
    {
        const __m128 lo = min.Evaluate(ages);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(max.Evaluate(ages), lo), randoms), lo);
    }
};

inline __m128 MinMaxCurve::EvaluateOptimized4(__m128 ages, __m128 randoms) const
{
    return MinMaxCurveLanes(*this).Evaluate(ages, randoms);
}
