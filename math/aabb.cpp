/*
 * Answers corner, containment, distance and overlap questions about boxes held as a centre and
 * half sizes. The functions keep no state and do not call one another, so they can be used in any
 * order. Containment rebuilds the faces as centre minus and plus extents, while overlap and
 * distance compare centre differences with the extents. There is no tolerance, so rounding can
 * decide the answer for a point or box lying right at a face.
 */
#include "math/aabb.h"

#include <cmath>
#include <emmintrin.h>

void AABB::GetCorners(Vector3f corners[8]) const
{
    // Corner 5 is binary 101, so it takes +x, -y and +z.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) != 0 ? center.x + extents.x : center.x - extents.x,
                              (i & 2) != 0 ? center.y + extents.y : center.y - extents.y,
                              (i & 4) != 0 ? center.z + extents.z : center.z - extents.z);
}

bool AABB::Contains(const Vector3f& point) const
{
    // A NaN in any coordinate makes its comparison false, so the answer is false.
    return center.x - extents.x <= point.x && point.x <= center.x + extents.x &&
           center.y - extents.y <= point.y && point.y <= center.y + extents.y &&
           center.z - extents.z <= point.z && point.z <= center.z + extents.z;
}

bool AABB::IsFinite() const
{
    // The infinite extents that FromPointsTransformed gives for an empty list fail this test.
    return std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z) && std::isfinite(extents.x) &&
           std::isfinite(extents.y) && std::isfinite(extents.z);
}

bool AABB::IsInside(const AABB& outer) const
{
    const Vector3f innerMin = center - extents;
    const Vector3f innerMax = center + extents;
    const Vector3f outerMin = outer.center - outer.extents;
    const Vector3f outerMax = outer.center + outer.extents;
    return outerMin.x <= innerMin.x && outerMin.y <= innerMin.y && outerMin.z <= innerMin.z &&
           innerMax.x <= outerMax.x && innerMax.y <= outerMax.y && innerMax.z <= outerMax.z;
}

void AABB::ClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    const float p[3] = {point.x, point.y, point.z};
    const float c[3] = {box.center.x, box.center.y, box.center.z};
    const float e[3] = {box.extents.x, box.extents.y, box.extents.z};
    float closest[3];
    float sqrDistance = 0.0f;
    // The axes are clamped independently. With centre 0, extent 1 and point 3, delta is 3, the
    // closest coordinate is 1 and (3 - 1)^2 = 4 is added.
    for (int axis = 0; axis < 3; ++axis) {
        const float delta = p[axis] - c[axis];
        if (delta < -e[axis]) {
            closest[axis] = c[axis] - e[axis];
            sqrDistance += (delta + e[axis]) * (delta + e[axis]);
        } else if (delta > e[axis]) {
            closest[axis] = c[axis] + e[axis];
            sqrDistance += (delta - e[axis]) * (delta - e[axis]);
        } else {
            closest[axis] = p[axis];
        }
    }
    // Written only after the inputs were copied to locals, so outPoint may be the same object as
    // point.
    outPoint = Vector3f(closest[0], closest[1], closest[2]);
    outSqrDistance = sqrDistance;
}

float AABB::SqrDistanceToPoint(const Vector3f& point, const AABB& box)
{
    // Four lanes wide; lane 3 starts at 0 in all three inputs and is masked out of the sum.
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 p = _mm_setr_ps(point.x, point.y, point.z, 0.0f);
    const __m128 c = _mm_setr_ps(box.center.x, box.center.y, box.center.z, 0.0f);
    const __m128 e = _mm_setr_ps(box.extents.x, box.extents.y, box.extents.z, 0.0f);
    // Clearing the sign bit gives |p - c|; subtracting e leaves the overshoot past the face, which
    // is negative between the faces and so raised to 0.
    const __m128 outside = _mm_max_ps(_mm_sub_ps(_mm_and_ps(_mm_sub_ps(p, c), signMask), e), _mm_setzero_ps());
    const __m128 lanes = _mm_and_ps(_mm_mul_ps(outside, outside),
                                    _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    float sums[4];
    _mm_storeu_ps(sums, lanes);
    return sums[0] + sums[1] + sums[2];
}

bool IntersectAABB(const AABB& a, const AABB& b)
{
    // Centres 2 apart with extents 1 and 1 give 2 < 2, so no overlap. A box with a zero extent
    // does not even intersect itself.
    return std::fabs(a.center.x - b.center.x) < a.extents.x + b.extents.x &&
           std::fabs(a.center.y - b.center.y) < a.extents.y + b.extents.y &&
           std::fabs(a.center.z - b.center.z) < a.extents.z + b.extents.z;
}

bool IntersectAABBInclusive(const AABB& a, const AABB& b)
{
    // Here the same pair gives 2 <= 2 and counts as touching.
    return std::fabs(a.center.x - b.center.x) <= a.extents.x + b.extents.x &&
           std::fabs(a.center.y - b.center.y) <= a.extents.y + b.extents.y &&
           std::fabs(a.center.z - b.center.z) <= a.extents.z + b.extents.z;
}
