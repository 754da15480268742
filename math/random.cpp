/*
 * Shapes raw generator steps into ranges, directions, points and rotations. The caller's state is
 * the only thing carried between calls. Draws go into named locals one statement at a time, which
 * fixes their order; reordering them, or moving them into one argument list, would change the
 * results for a given seed.
 */
#include "math/random.h"

#include <cmath>

#include "math/math_constants.h"

namespace {
constexpr float TwoPi = 2.0f * Maths::Pi;

// The same rotation with w made non-negative: q and -q turn alike.
Quaternionf WithNonNegativeW(const Quaternionf& q)
{
    return q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
}
}  // namespace

float Random::RangeFloat(RandomState& state, float min, float max)
{
    // The drawn t weighs min, not max: for 0 to 10, t = 0.25 gives 7.5.
    const double t = NextFloat(state);
    return static_cast<float>(t * min + (1.0 - t) * max);
}

int32_t Random::RangeInt(RandomState& state, int32_t min, int32_t max)
{
    // Also keeps the modulo below from dividing by zero.
    if (max == min)
        return min;
    const uint32_t word = NextUInt(state);
    // Unsigned wraparound gives the right distance even when it exceeds the int32_t range. For -5
    // to 5 it is 10, so a word of 23 adds 3 and gives -2.
    const uint32_t low = static_cast<uint32_t>(min);
    const uint32_t high = static_cast<uint32_t>(max);
    if (max > min)
        return static_cast<int32_t>(low + word % (high - low));
    // Counts down from min: for 5 to 0, a word of 7 gives 5 - 2 = 3, and 0 is never reached.
    return static_cast<int32_t>(low - word % (low - high));
}

Vector2f Random::OnUnitCircle(RandomState& state)
{
    const float angle = RangeFloat(state, 0.0f, TwoPi);
    return Vector2f(std::cos(angle), std::sin(angle));
}

Vector3f Random::OnUnitSphere(RandomState& state)
{
    // Equal height bands of a sphere have equal area, so a uniform z spreads points evenly; radius
    // is that of the circle at height z.
    const float z = RangeFloat(state, -1.0f, 1.0f);
    const float angle = RangeFloat(state, 0.0f, TwoPi);
    const float radius = std::sqrt(1.0f - z * z);
    return Vector3f(std::cos(angle) * radius, std::sin(angle) * radius, z);
}

Vector2f Random::InsideUnitCircle(RandomState& state)
{
    const Vector2f point = OnUnitCircle(state);
    // Area grows with the square of the radius, so the root stops points crowding the centre: 0.25
    // gives 0.5, the disc holding a quarter of the area.
    const float scale = std::sqrt(RangeFloat(state, 0.0f, 1.0f));
    return Vector2f(point.x * scale, point.y * scale);
}

Vector3f Random::InsideUnitSphere(RandomState& state)
{
    const Vector3f point = OnUnitSphere(state);
    // Volume grows with the cube, so 0.125 gives radius 0.5.
    const float scale = std::pow(NextFloat(state), 1.0f / 3.0f);
    return Vector3f(point.x * scale, point.y * scale, point.z * scale);
}

Quaternionf Random::UniformRotation(RandomState& state)
{
    const float s = RangeFloat(state, 0.0f, 1.0f);
    const float angle1 = RangeFloat(state, 0.0f, TwoPi);
    const float angle2 = RangeFloat(state, 0.0f, TwoPi);
    // The squared radii add up to 1, so the quaternion has unit length without normalising.
    const float radius1 = std::sqrt(1.0f - s);
    const float radius2 = std::sqrt(s);
    return WithNonNegativeW(Quaternionf(std::sin(angle1) * radius1, std::cos(angle1) * radius1,
                                        std::sin(angle2) * radius2, std::cos(angle2) * radius2));
}

Quaternionf Random::RotationFromCube(RandomState& state)
{
    const float x = RangeFloat(state, -1.0f, 1.0f);
    const float y = RangeFloat(state, -1.0f, 1.0f);
    const float z = RangeFloat(state, -1.0f, 1.0f);
    const float w = RangeFloat(state, -1.0f, 1.0f);
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    // Checked after all four draws, so this exit uses as many steps as the normal one.
    if (length < Maths::VectorEpsilon)
        return Quaternionf::Identity();
    return WithNonNegativeW(Quaternionf(x / length, y / length, z / length, w / length));
}
