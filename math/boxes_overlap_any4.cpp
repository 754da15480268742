/*
 * Tests each listed box against four boxes at once: two boxes overlap when, on every axis, their
 * centres are no further apart than the sum of their half sizes.
 */
#include "math/boxes_overlap_any4.h"

#include <emmintrin.h>

bool BoxesOverlapAny4(const BoxLanes4& centres4, const BoxLanes4& extents4, const AABB* boxes, uint32_t count)
{
    // These loads need 16-byte alignment, which alignas on BoxLanes4 provides.
    const __m128 centreX = _mm_load_ps(centres4.x);
    const __m128 centreY = _mm_load_ps(centres4.y);
    const __m128 centreZ = _mm_load_ps(centres4.z);
    const __m128 extentX = _mm_load_ps(extents4.x);
    const __m128 extentY = _mm_load_ps(extents4.y);
    const __m128 extentZ = _mm_load_ps(extents4.z);
    // Only the sign bit is set, so andnot with it yields absolute values.
    const __m128 signMask = _mm_set1_ps(-0.0f);

    for (uint32_t i = 0; i < count; ++i) {
        const AABB& box = boxes[i];
        const __m128 dx = _mm_andnot_ps(signMask, _mm_sub_ps(centreX, _mm_set1_ps(box.center.x)));
        const __m128 dy = _mm_andnot_ps(signMask, _mm_sub_ps(centreY, _mm_set1_ps(box.center.y)));
        const __m128 dz = _mm_andnot_ps(signMask, _mm_sub_ps(centreZ, _mm_set1_ps(box.center.z)));
        const __m128 inX = _mm_cmple_ps(dx, _mm_add_ps(extentX, _mm_set1_ps(box.extents.x)));
        const __m128 inY = _mm_cmple_ps(dy, _mm_add_ps(extentY, _mm_set1_ps(box.extents.y)));
        const __m128 inZ = _mm_cmple_ps(dz, _mm_add_ps(extentZ, _mm_set1_ps(box.extents.z)));
        // A lane survives only if all three axes pass; a NaN compares false and so never overlaps.
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(inX, inY), inZ)) != 0)
            return true;
    }
    return false;
}
