/*
 * Tests, intersects and grows boxes stored as two corners, and converts them to centre and
 * extents. Intersection relies on Intersects to turn away disjoint boxes before it builds a
 * result. Both growing methods go through the same two per-axis helpers, which only ever move a
 * bound outward.
 */
#include "math/minmax_aabb.h"

#include <algorithm>

bool MinMaxAABB::Intersects(const MinMaxAABB& other) const
{
    // A separating gap on one axis is enough to answer false. Comparisons with NaN are false, so a
    // NaN coordinate never separates the boxes on its axis.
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
    // On one axis, [0, 4] and [3, 9] give [3, 4]; boxes that only touch give zero thickness. The
    // result is built whole before out is written, because out may be one of the inputs.
    const MinMaxAABB overlap(
        Vector3f(std::max(min.x, other.min.x), std::max(min.y, other.min.y), std::max(min.z, other.min.z)),
        Vector3f(std::min(max.x, other.max.x), std::min(max.y, other.max.y), std::min(max.z, other.max.z)));
    out = overlap;
    return true;
}

namespace {

void GrowMinimum(Vector3f& minimum, const Vector3f& p)
{
    if (minimum.x > p.x)
        minimum.x = p.x;
    if (minimum.y > p.y)
        minimum.y = p.y;
    if (minimum.z > p.z)
        minimum.z = p.z;
}

void GrowMaximum(Vector3f& maximum, const Vector3f& p)
{
    if (p.x > maximum.x)
        maximum.x = p.x;
    if (p.y > maximum.y)
        maximum.y = p.y;
    if (p.z > maximum.z)
        maximum.z = p.z;
}

// The double sum of two floats is exact or one rounding away, so narrowing it gives the float
// sum without a second rounding; halving is exact but for subnormals, kept in double as well.
float HalfOf(double sum) { return static_cast<float>(static_cast<double>(static_cast<float>(sum)) * 0.5); }

}  // namespace

void MinMaxAABB::Encapsulate(const Vector3f& p)
{
    GrowMinimum(min, p);
    GrowMaximum(max, p);
}

void MinMaxAABB::EncapsulateAABB(const AABB& box)
{
    // Centre 5 with extents 2 gives 3 for sign -1 and 7 for sign 1. The sum is formed in double
    // and narrowed once.
    const auto corner = [&](double sign) {
        return Vector3f(static_cast<float>(double(box.center.x) + sign * double(box.extents.x)),
                        static_cast<float>(double(box.center.y) + sign * double(box.extents.y)),
                        static_cast<float>(double(box.center.z) + sign * double(box.extents.z)));
    };
    GrowMinimum(min, corner(-1.0));
    GrowMaximum(max, corner(1.0));
}

AABB MinMaxAABB::ToAABB() const
{
    // On one axis, min 2 and max 8 give centre 5 and extents 3.
    return AABB(Vector3f(HalfOf(double(min.x) + double(max.x)), HalfOf(double(min.y) + double(max.y)),
                         HalfOf(double(min.z) + double(max.z))),
                Vector3f(HalfOf(double(max.x) - double(min.x)), HalfOf(double(max.y) - double(min.y)),
                         HalfOf(double(max.z) - double(min.z))));
}
