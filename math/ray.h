#pragma once
// Ray: an origin and a direction, six floats. The direction need not be unit length; ray
// parameters t measure along it (the point at t is origin + direction * t).

#include "math/vector3.h"

struct Ray {
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& originValue, const Vector3f& directionValue)
        : origin(originValue), direction(directionValue)
    {
    }
};

static_assert(sizeof(Ray) == 24, "Ray is six packed floats");
