/*
 * Measures how far a point lies from a segment, and builds on that to measure its distance from a
 * quadrilateral.
 */
#include "modules/ui/canvas/ui_point_distances.h"

#include <cmath>

namespace {

// Any distance replaces this start.
constexpr float UnsetDistance = -1.0f;

float Length(const Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

float PointSegmentDistance3D(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d(b.x - a.x, b.y - a.y, b.z - a.z);
    const Vector3f pa(p.x - a.x, p.y - a.y, p.z - a.z);
    const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Coinciding end points would make the division below 0 / 0.
    if (lengthSquared == 0.0f)
        return Length(pa);
    // The position of p's projection along the segment, 0 at a and 1 at b. For a = (0,0,0), b =
    // (4,0,0) and p = (1,3,0), t is 0.25 and the distance 3.
    const float t = (pa.x * d.x + pa.y * d.y + pa.z * d.z) / lengthSquared;
    if (t < 0.0f)
        return Length(pa);
    if (t > 1.0f)
        return Length(Vector3f(p.x - b.x, p.y - b.y, p.z - b.z));
    return Length(Vector3f(pa.x - t * d.x, pa.y - t * d.y, pa.z - t * d.z));
}

float PointQuadDistance2D(const Vector2f (&corners)[4], const Vector2f& point)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const Vector2f& a = corners[i];
        const Vector2f& b = corners[(i + 1) % 4];
        // True only when the edge's ends lie on different sides of the point's height. Horizontal
        // edges therefore never reach the division, and a corner shared by two edges is not
        // counted twice.
        if ((a.y <= point.y) != (b.y <= point.y)) {
            const float crossingX = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (point.x < crossingX)
                inside = !inside;
        }
    }
    if (inside)
        return 0.0f;
    float nearest = UnsetDistance;
    const Vector3f p(point.x, point.y, 0.0f);
    for (int i = 0; i < 4; ++i) {
        const Vector2f& a = corners[i];
        const Vector2f& b = corners[(i + 1) % 4];
        const float distance = PointSegmentDistance3D(p, Vector3f(a.x, a.y, 0.0f), Vector3f(b.x, b.y, 0.0f));
        if (nearest < 0.0f || distance < nearest)
            nearest = distance;
    }
    return nearest;
}
