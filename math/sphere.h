#pragma once
// Sphere: centre x, y, z and radius, four floats.

#include "math/vector3.h"

struct Sphere {
    Vector3f center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& centerValue, float radiusValue) : center(centerValue), radius(radiusValue) {}
};

static_assert(sizeof(Sphere) == 16, "Sphere is four packed floats");
