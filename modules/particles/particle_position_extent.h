#pragma once
// ParticlePositionExtent: the running minimum and maximum of particle positions, four lanes
// per axis, taken group by group in increasing order as the bounds measure them. The lanes
// are kept until the measure ends, so that a measure begun in one pass (the replacement of
// all particles, while it writes them) and ended in another gives the same bits as one pass.

#include <xmmintrin.h>

#include "math/vector3.h"

struct ParticlePositionExtent {
    __m128 lows[3];
    __m128 highs[3];

    // Every lane of each axis starts at that axis of low and of high.
    ParticlePositionExtent(const Vector3f& low, const Vector3f& high)
        : lows{_mm_set1_ps(low.x), _mm_set1_ps(low.y), _mm_set1_ps(low.z)},
          highs{_mm_set1_ps(high.x), _mm_set1_ps(high.y), _mm_set1_ps(high.z)}
    {
    }

    // One group of four positions, an axis per vector.
    void Include(const __m128 (&group)[3])
    {
        for (int axis = 0; axis < 3; ++axis) {
            lows[axis] = _mm_min_ps(lows[axis], group[axis]);
            highs[axis] = _mm_max_ps(highs[axis], group[axis]);
        }
    }
};
