/*
 * Tests boxes against lists of planes and measures how far a point lies behind them. The box tests
 * share one helper and stop at the first plane that has the whole box behind it. Planes are judged
 * one at a time, so a box outside the enclosed volume can still pass when no single plane excludes
 * it.
 */
#include "math/plane_culling.h"

#include <cmath>

namespace {

inline bool EntirelyBehind(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    // The box's reach along the normal: n = (0.6, 0.8, 0) with extents (1, 2, 3) gives 2.2. A
    // centre at distance -3 then sums to -0.8, entirely behind; a box just touching the plane sums
    // to 0 and is kept.
    const float radius =
        std::fabs(n.x) * box.extents.x + std::fabs(n.y) * box.extents.y + std::fabs(n.z) * box.extents.z;
    // Dot then distance, then the radius: the order of the block form, so both round alike.
    const float distance = Dot(n, box.center) + plane.distance;
    return radius + distance < 0.0f;
}

}  // namespace

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (EntirelyBehind(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBSixPlanes(const AABB& box, const Plane planes[6])
{
    return !EntirelyBehind(box, planes[0]) && !EntirelyBehind(box, planes[1]) && !EntirelyBehind(box, planes[2]) &&
           !EntirelyBehind(box, planes[3]) && !EntirelyBehind(box, planes[4]) && !EntirelyBehind(box, planes[5]);
}

bool IntersectAABBPlanesMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit i selects planes[i], so mask 5 tests planes 0 and 2. The loop ends once no set bits
    // remain, and a zero mask passes the box without reading a plane.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1u) != 0 && EntirelyBehind(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBPlanesCount(const Plane* planes, int count, const AABB& box)
{
    if (count == 6)
        return IntersectAABBSixPlanes(box, planes);
    return IntersectAABBPlanes(box, planes, count);
}

float PointPlanesOutsideDistance(const Vector3f& point, const Plane* planes, int count)
{
    // 0 until a plane with the point behind it is seen; then the smallest such distance.
    float nearestBehind = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float distance = planes[i].SignedDistance(point);
        // Stored distances are above 0, so 0 can stand for none yet. Signed distances 2, -3, -1
        // leave 0, then 3, then 1.
        if (distance < 0.0f && (nearestBehind == 0.0f || -distance < nearestBehind))
            nearestBehind = -distance;
    }
    return nearestBehind;
}
