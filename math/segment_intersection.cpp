#include "math/segment_intersection.h"

#include <algorithm>
#include <cmath>

#include "math/geometry_tolerances.h"
#include "math/math_constants.h"

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f delta = b - a;
    const float along = Dot(plane.normal, delta);
    if (std::fabs(along) <= Maths::SmallEpsilon)
        return false;
    const float t = (-Dot(plane.normal, a) - plane.distance) / along;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    point = a + delta * t;
    return true;
}

namespace {

// One slab side: p is the component of delta towards the side, q the distance from the
// origin to it (positive inside). Narrows [enter, exit]; false when the range empties.
bool ClipToSide(float p, float q, float& enter, float& exit)
{
    if (p < -Maths::ClipParallelEpsilon) {
        const float t = q / p;
        if (t > exit)
            return false;
        enter = std::max(enter, t);
    } else if (p > Maths::ClipParallelEpsilon) {
        const float t = q / p;
        if (t < enter)
            return false;
        exit = std::min(exit, t);
    } else if (q < 0.0f) {
        return false;  // parallel to the side and outside it
    }
    return true;
}

}  // namespace

bool ClipSegmentToBox(const Vector3f& origin, const Vector3f& delta, const MinMaxAABB& box, Vector3f& point)
{
    float enter = 0.0f;
    float exit = Maths::ClipRayLengthLimit;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {delta.x, delta.y, delta.z};
    const float lower[3] = {box.min.x, box.min.y, box.min.z};
    const float upper[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 2; axis >= 0; --axis) {
        if (!ClipToSide(-d[axis], o[axis] - lower[axis], enter, exit) ||
            !ClipToSide(d[axis], upper[axis] - o[axis], enter, exit))
            return false;
    }
    if (!(enter >= 0.0f || exit >= 0.0f))
        return false;
    point = origin + delta * exit;
    return true;
}
