#include "math/geometry_measures.h"

#include <algorithm>
#include <cmath>

#include "math/geometry_tolerances.h"

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(c - a, b - a));
}

float DistancePointSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f difference = b - a;
    const float length = std::sqrt(difference.x * difference.x + difference.y * difference.y);
    // A segment too short to normalise keeps its difference as the direction; t then stays
    // within [0, length] of a, so the answer is the distance to a point at most that far
    // from a.
    const Vector2f direction = length > Maths::SegmentEpsilon2D ? difference * (1.0f / length) : difference;
    const Vector2f fromA = p - a;
    const float t = std::clamp(fromA.x * direction.x + fromA.y * direction.y, 0.0f, length);
    const Vector2f closest = a + direction * t;
    const float dx = closest.x - p.x;
    const float dy = closest.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}
