#pragma once
// Plane: a normal and a distance, four floats. The signed distance of a point p is n . p + d
// (a true distance when the normal is unit); a point is in front of (inside) the plane when
// that is >= 0. Plane lists are contiguous arrays of planes, sixteen bytes each.

#include "math/vector3.h"

struct Plane {
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& normalValue, float distanceValue) : normal(normalValue), distance(distanceValue) {}
    constexpr Plane(float x, float y, float z, float d) : normal(x, y, z), distance(d) {}

    // n . p + d: positive in front, negative behind.
    constexpr float SignedDistance(const Vector3f& point) const { return Dot(normal, point) + distance; }
};

static_assert(sizeof(Plane) == 16, "Plane lists are packed, four floats per plane");
