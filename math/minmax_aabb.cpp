#include "math/minmax_aabb.h"

#include <algorithm>

bool MinMaxAABB::Intersects(const MinMaxAABB& other) const
{
    if (min.x > other.max.x || min.y > other.max.y || min.z > other.max.z)
        return false;
    if (other.min.x > max.x || other.min.y > max.y || other.min.z > max.z)
        return false;
    return true;
}

bool MinMaxAABB::Intersection(const MinMaxAABB& other, MinMaxAABB& out) const
{
    if (!Intersects(other))
        return false;
    const MinMaxAABB overlap(
        Vector3f(std::max(min.x, other.min.x), std::max(min.y, other.min.y), std::max(min.z, other.min.z)),
        Vector3f(std::min(max.x, other.max.x), std::min(max.y, other.max.y), std::min(max.z, other.max.z)));
    out = overlap;
    return true;
}
