/*
 * Takes the z turn out of quaternions and wraps radian angles, without any state.
 */
#include "modules/physics2d/physics2d_angles.h"

#include <cmath>

float AngleFromRotation2D(const Quaternionf& rotation)
{
    // q and -q are one rotation; a non-negative w keeps the angle within [-π, π].
    const float sign = rotation.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(rotation.z * sign, rotation.w * sign);
}

Quaternionf ZRotationOnly2D(const Quaternionf& rotation)
{
    const float half = 0.5f * AngleFromRotation2D(rotation);
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

float WrapAngle2D(float angle) { return std::atan2(std::sin(angle), std::cos(angle)); }
