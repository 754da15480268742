#include "math/quaternion_axis_angle.h"

#include <algorithm>
#include <cmath>

#include "math/math_constants.h"

Quaternionf AngleAxis(const Vector3f& axis, float radians)
{
    const float length = Magnitude(axis);
    if (!(length > Maths::AxisEpsilon))
        return Quaternionf::Identity();
    const float half = radians * 0.5f;
    const float s = std::sin(half) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (!(length >= Maths::VectorEpsilon))
        return Quaternionf::Identity();
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

void ToAngleAxis(const Quaternionf& q, Vector3f& axis, float& radians)
{
    const Quaternionf unit = NormalizeOrIdentity(q);
    // Rounding may leave w a hair outside [-1, 1].
    radians = 2.0f * std::acos(std::clamp(unit.w, -1.0f, 1.0f));
    // A half-sine of zero (no turn, or a full turn of w = -1) leaves no axis to divide out.
    const float halfSine = std::sqrt(std::max(0.0f, 1.0f - unit.w * unit.w));
    if (!(std::fabs(radians) > Maths::AxisEpsilon) || !(halfSine > 0.0f)) {
        axis = Maths::DefaultAxis;
        return;
    }
    const float k = 1.0f / halfSine;
    axis = Vector3f(unit.x * k, unit.y * k, unit.z * k);
}
