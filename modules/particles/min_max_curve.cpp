/*
 * Evaluates a setting for four particles at once and finds the ranges of its values and integrals.
 * Eval4 and Evaluate4General settle the two constant modes first, then take the polynomial caches
 * if isOptimized is set and the keyed curves otherwise. The caches are built with scalar already
 * applied, while the keyed paths multiply by it after each evaluation, so a new scalar makes the
 * caches stale until RebuildOptimized runs.
 */
#include "modules/particles/min_max_curve.h"

#include <cmath>
#include <limits>

#include "modules/particles/standard_curves.h"

namespace {
// r = 0 gives lo; lo 2, hi 6 and r 0.25 give 3.
__m128 Lerp(__m128 lo, __m128 hi, __m128 r) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(hi, lo), r), lo); }

// Mode 3's constant from a curve: its first key times scalar, 0 for a curve without keys.
float FirstKeyConstant(const AnimationCurve& curve, float scalar)
{
    if (curve.keys.Size() == 0)
        return 0.0f;
    return float(double(curve.keys[0].value) * double(scalar));
}

float LaneOf(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

// Merges two (minimum, maximum) pairs: (-1, 2) and (0, 5) give (-1, 5, 0, 0). Both minimums and
// both maximums are compared because the min curve may rise above the max curve. fmin and fmax
// pass over a NaN when the other operand is a number.
__m128 Combine(__m128 a, __m128 b)
{
    return _mm_setr_ps(std::fmin(LaneOf(a, 0), LaneOf(b, 0)), std::fmax(LaneOf(a, 1), LaneOf(b, 1)), 0.0f, 0.0f);
}
}  // namespace

MinMaxCurve::MinMaxCurve()
{
    SetCurveConstant(maxCurve, maxPolynomial, 1.0f);
    SetCurveConstant(minCurve, minPolynomial, 0.0f);
}

bool MinMaxCurve::RebuildOptimized()
{
    // A failure here leaves minPolynomial as an earlier build made it; the false answer, stored in
    // isOptimized, is what keeps Eval4 off both caches.
    if (!maxPolynomial.BuildFromCurve(maxCurve, scalar))
        return false;
    // In mode 1 both caches come from maxCurve, so the blend runs between equal bounds and the
    // random value has no effect.
    return minPolynomial.BuildFromCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

void MinMaxCurve::SetScalar(float value)
{
    scalar = value;
    isOptimized = RebuildOptimized();
}

__m128 MinMaxCurve::Eval4(__m128 ages, __m128 randoms)
{
    // The mode is tested before isOptimized because the caches can be built in constant modes too,
    // where they hold the curve's shape rather than the constant.
    if (mode == Constant)
        return _mm_set1_ps(scalar);
    if (mode == TwoConstants) {
        const __m128 lo = _mm_set1_ps(FirstKeyConstant(minCurve, scalar));
        const __m128 hi = _mm_set1_ps(FirstKeyConstant(maxCurve, scalar));
        return Lerp(lo, hi, randoms);
    }
    if (isOptimized)
        return EvaluateOptimized4(ages, randoms);
    return EvalKeys4(ages, randoms);
}

__m128 MinMaxCurve::EvalKeys4(__m128 ages, __m128 randoms)
{
    alignas(16) float times[4];
    alignas(16) float hi[4];
    _mm_store_ps(times, ages);
    for (int lane = 0; lane < 4; ++lane)
        hi[lane] = maxCurve.Evaluate(times[lane]) * scalar;
    // Modes 0 and 3 are dealt with in Eval4; a direct call in either would get the max curve's
    // values.
    if (mode != TwoCurves)
        return _mm_load_ps(hi);
    alignas(16) float lo[4];
    for (int lane = 0; lane < 4; ++lane)
        lo[lane] = minCurve.Evaluate(times[lane]) * scalar;
    return Lerp(_mm_load_ps(lo), _mm_load_ps(hi), randoms);
}

__m128 MinMaxCurve::Evaluate4General(__m128 ages, __m128 randoms, MinMaxCurveCaches& caches) const
{
    if (mode == Constant)
        return _mm_set1_ps(scalar);
    // Ages play no part here: the random value alone places the result between the two first keys.
    if (mode == TwoConstants)
        return Lerp(_mm_set1_ps(FirstKeyConstant(minCurve, scalar)), _mm_set1_ps(FirstKeyConstant(maxCurve, scalar)),
                    randoms);
    if (isOptimized)
        return EvaluateOptimized4(ages, randoms);
    // Evaluation through a given cache writes only that cache.
    AnimationCurve& maxKeys = const_cast<AnimationCurve&>(maxCurve);
    AnimationCurve& minKeys = const_cast<AnimationCurve&>(minCurve);
    alignas(16) float times[4];
    alignas(16) float hi[4];
    _mm_store_ps(times, ages);
    for (int lane = 0; lane < 4; ++lane)
        hi[lane] = maxKeys.Evaluate(times[lane], &caches.maxCache) * scalar;
    if (mode != TwoCurves)
        return _mm_load_ps(hi);
    // The min curve has a cache of its own because a segment remembered from one curve's keys does
    // not describe the other's.
    alignas(16) float lo[4];
    for (int lane = 0; lane < 4; ++lane)
        lo[lane] = minKeys.Evaluate(times[lane], &caches.minCache) * scalar;
    return Lerp(_mm_load_ps(lo), _mm_load_ps(hi), randoms);
}

bool MinMaxCurve::IsPolynomialCapable() const
{
    // minCurve counts only when the mode reads it, so its shape cannot rule out modes 0 and 1.
    return PolynomialCurve::IsOptimizable(maxCurve) && (!UsesMinCurve() || PolynomialCurve::IsOptimizable(minCurve));
}

bool MinMaxCurve::BuildPolynomials(PolynomialCurve& maxForm, PolynomialCurve& minForm) const
{
    // The max form comes first, in the parameters and in the build; if it fails, minForm is left
    // untouched.
    return maxForm.BuildFromCurve(maxCurve, scalar) && minForm.BuildFromCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

__m128 MinMaxCurve::FindValueRange() const
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    // The range starts inverted so that the first value found replaces both ends.
    __m128 range = FindCurveValueRange(_mm_setr_ps(Infinity, -Infinity, 0.0f, 0.0f), maxCurve);
    if (UsesMinCurve())
        range = FindCurveValueRange(range, minCurve);
    // A negative scalar swaps the ends: (1, 3) times -2 is (-2, -6), which is why LargestValue
    // compares both lanes.
    return _mm_mul_ps(range, _mm_set1_ps(scalar));
}

__m128 MinMaxCurve::FindIntegralRange() const
{
    if (isOptimized) {
        // Integration rewrites a form in place, so it runs on copies; the members must stay in
        // value form for evaluation.
        OptimizedPolynomialCurve maxForm = maxPolynomial;
        OptimizedPolynomialCurve minForm = minPolynomial;
        maxForm.Integrate();
        minForm.Integrate();
        return Combine(minForm.FindIntegralRange(), maxForm.FindIntegralRange());
    }
    PolynomialCurve maxForm;
    PolynomialCurve minForm;
    BuildPolynomials(maxForm, minForm);
    maxForm.Integrate();
    minForm.Integrate();
    return Combine(minForm.FindIntegralRange(), maxForm.FindIntegralRange());
}

__m128 MinMaxCurve::FindDoubleIntegralRange() const
{
    if (isOptimized) {
        // Starts again from the value forms, since DoubleIntegrate does both integrations itself.
        OptimizedPolynomialCurve maxForm = maxPolynomial;
        OptimizedPolynomialCurve minForm = minPolynomial;
        maxForm.DoubleIntegrate();
        minForm.DoubleIntegrate();
        return Combine(minForm.FindDoubleIntegralRange(), maxForm.FindDoubleIntegralRange());
    }
    PolynomialCurve maxForm;
    PolynomialCurve minForm;
    BuildPolynomials(maxForm, minForm);
    maxForm.DoubleIntegrate();
    minForm.DoubleIntegrate();
    return Combine(minForm.FindDoubleIntegralRange(), maxForm.FindDoubleIntegralRange());
}

float MinMaxCurve::LargestValue() const
{
    alignas(16) float range[4];
    _mm_store_ps(range, FindValueRange());
    return std::fmax(range[0], range[1]);
}
