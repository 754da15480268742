#pragma once
// The two curves modules reset their settings to, each with its cache rebuilt at scale 1.

#include "math/curves/animation_curve.h"
#include "modules/particles/optimized_polynomial_curve.h"

// The curve becomes flat at value over [0, 1] (no keys when value is not finite); answers
// the cache build.
bool SetCurveConstant(AnimationCurve& curve, OptimizedPolynomialCurve& cache, float value);
// The curve becomes the straight line from (0, 0) to (1, 1).
bool SetCurveLinearRamp(AnimationCurve& curve, OptimizedPolynomialCurve& cache);
// The curve becomes the straight line from (0, start) to (1, end), both slopes end - start.
bool SetCurveLine(AnimationCurve& curve, OptimizedPolynomialCurve& cache, float start, float end);

// The range (lane 0 minimum, lane 1 maximum) widened by every value the keyed curve takes
// between its first and last key: the keys and the extremes inside each segment.
__m128 FindCurveValueRange(__m128 range, const AnimationCurve& curve);
