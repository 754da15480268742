#include "math/ray_intersection.h"

#include <cmath>

#include "math/geometry_tolerances.h"
#include "math/math_constants.h"

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.direction, edge2);
    const float determinant = Dot(edge1, p);
    // Either sign of the determinant is a hit: the test is two-sided.
    if (std::fabs(determinant) < Maths::SmallEpsilon)
        return false;
    const Vector3f fromA = ray.origin - a;
    const float u = Dot(fromA, p) / determinant;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const Vector3f q = Cross(fromA, edge1);
    const float v = Dot(ray.direction, q) / determinant;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(edge2, q) / determinant;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool RaycastTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t = 0.0f;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear, float& tFar)
{
    const Vector3f center = box.center - ray.origin;
    const float c[3] = {center.x, center.y, center.z};
    const float e[3] = {box.extents.x, box.extents.y, box.extents.z};
    const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    float nearest = -Maths::RaySlabLimit;
    float farthest = Maths::RaySlabLimit;
    for (int axis = 0; axis < 3; ++axis) {
        // A zero component divides to +-infinity, which puts the slab at [-inf, +inf] or
        // beyond the ray. With the origin on a face of that slab one bound is 0 * infinity =
        // NaN: the origin lies in the slab and it constrains nothing.
        const float inverse = 1.0f / direction[axis];
        const float t1 = (c[axis] - e[axis]) * inverse;
        const float t2 = (c[axis] + e[axis]) * inverse;
        if (std::isnan(t1) || std::isnan(t2))
            continue;
        nearest = std::fmax(nearest, std::fmin(t1, t2));
        farthest = std::fmin(farthest, std::fmax(t1, t2));
        if (nearest > farthest || farthest < 0.0f)
            return false;
    }
    tNear = nearest;
    tFar = farthest;
    return true;
}

bool RaycastAABB(const Ray& ray, const AABB& box, float& tNear)
{
    float tFar = 0.0f;
    return IntersectRayAABB(ray, box, tNear, tFar);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float along = Dot(plane.normal, ray.direction);
    if (std::fabs(along) <= Maths::SmallEpsilon)
        return false;
    t = (-Dot(plane.normal, ray.origin) - plane.distance) / along;
    return t > 0.0f;
}
