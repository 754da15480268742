#pragma once
// MinMaxAABB: an axis-aligned box in the min-max form, min then max. Overlap tests are
// inclusive: boxes that share a face, an edge or a corner overlap. The box grows by points and
// centre-extents boxes and converts to the centre-extents form (math/aabb.h).

#include "math/aabb.h"
#include "math/vector3.h"

struct MinMaxAABB {
    Vector3f min;
    Vector3f max;

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& minValue, const Vector3f& maxValue) : min(minValue), max(maxValue) {}

    // False when this.min > other.max or other.min > this.max on any axis, else true.
    bool Intersects(const MinMaxAABB& other) const;

    // When the boxes overlap: out = {max of the mins, min of the maxes} and true. Otherwise
    // false and out is left as it was. out may be this box or other.
    bool Intersection(const MinMaxAABB& other, MinMaxAABB& out) const;

    // Per axis, the minimum takes p when it lies above p and the maximum takes p when p lies
    // above it. A NaN coordinate compares false both ways, so it leaves that axis as it was; an
    // empty box (min above max, as from +inf and -inf) becomes the box of the first point.
    void Encapsulate(const Vector3f& p);
    // Grows the minimum by the corner centre - extents and the maximum by centre + extents, by
    // the rule of Encapsulate.
    void EncapsulateAABB(const AABB& box);
    // Centre (min + max) / 2 and extents (max - min) / 2, each sum or difference rounded to
    // float before it is halved.
    AABB ToAABB() const;
};

static_assert(sizeof(MinMaxAABB) == 24, "MinMaxAABB is min then max, six packed floats");
