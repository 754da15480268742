#pragma once
// MinMaxAABB: an axis-aligned box in the min-max form, min then max. Overlap tests are
// inclusive: boxes that share a face, an edge or a corner overlap.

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
};

static_assert(sizeof(MinMaxAABB) == 24, "MinMaxAABB is min then max, six packed floats");
