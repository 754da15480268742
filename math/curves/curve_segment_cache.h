#pragma once
// The one-segment caches of the keyframe curves (memory only, never stored). A cache holds
// the cubic of the segment used last, per component:
//   coeff3 x^3 + coeff2 x^2 + coeff1 x + coeff0, x = time - startTime,
// valid for times in [startTime, endTime). segmentIndex is the left key of that segment and
// where the next key search starts (-1: nowhere). An invalid cache starts at the step
// marker, so no time falls into it.

#include <cstdint>

#include "math/curves/curve_constants.h"
#include "math/curves/float4.h"
#include "math/vector3.h"

template <class Coefficient>
struct SegmentCache {
    int32_t segmentIndex = 0;
    float startTime = Maths::CurveStepSlope;
    float endTime = 0.0f;
    Coefficient coeff3{};
    Coefficient coeff2{};
    Coefficient coeff1{};
    Coefficient coeff0{};

    bool Contains(float time) const { return startTime <= time && time < endTime; }

    // Horner's form at a time inside the cache.
    Coefficient Evaluate(float time) const
    {
        const float x = time - startTime;
        return ((coeff3 * x + coeff2) * x + coeff1) * x + coeff0;
    }

    // Keeps the coefficients and the search start; no time falls into it afterwards.
    void Invalidate()
    {
        segmentIndex = 0;
        startTime = Maths::CurveStepSlope;
    }
};

using CurveSegmentCache = SegmentCache<float>;
using CurveSegmentCache3 = SegmentCache<Vector3f>;
using CurveSegmentCache4 = SegmentCache<Float4>;
