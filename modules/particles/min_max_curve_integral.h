#pragma once
// MinMaxCurveIntegral: the integral forms of a curve's two bounds, from its optimised caches
// or from its general polynomials, integrated once, so that four ages evaluate the integral
// blended by four random values. Pure data on the caller's stack.

#include <xmmintrin.h>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/optimized_polynomial_curve.h"
#include "modules/particles/polynomial_curve.h"

struct MinMaxCurveIntegral {
    bool optimized = false;
    OptimizedPolynomialCurve optimizedForms[2];  // min, max
    PolynomialCurve generalForms[2];

    // From the caches when fromCaches (the curve's optimised flag by default), else from the
    // keyed curves; false for a curve whose keys give no general form.
    bool Build(const MinMaxCurve& curve) { return Build(curve, curve.isOptimized); }
    bool Build(const MinMaxCurve& curve, bool fromCaches)
    {
        optimized = fromCaches;
        if (optimized) {
            optimizedForms[0] = curve.minPolynomial;
            optimizedForms[1] = curve.maxPolynomial;
            for (OptimizedPolynomialCurve& form : optimizedForms)
                form.Integrate();
            return true;
        }
        if (!curve.BuildPolynomials(generalForms[1], generalForms[0]))
            return false;
        for (PolynomialCurve& form : generalForms)
            form.Integrate();
        return true;
    }

    __m128 Evaluate(__m128 ages, __m128 blend) const
    {
        const __m128 low = optimized ? optimizedForms[0].EvaluateIntegral4(ages) : generalForms[0].EvaluateIntegral4(ages);
        const __m128 high = optimized ? optimizedForms[1].EvaluateIntegral4(ages) : generalForms[1].EvaluateIntegral4(ages);
        return _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), blend));
    }
};
