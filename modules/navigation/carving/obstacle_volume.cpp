/*
 * Describes an obstacle as a convex region behind a list of planes, in coordinates relative to the
 * given centre. Boxes and capsules are first reduced to points, and BuildObstacleVolume does the
 * rest for both. It widens the points' outline in the xz plane by the agent radius for the side
 * planes, then adds a bottom and a top plane along the shape's up direction, the bottom one
 * lowered by the agent height. When it returns false the volume is empty.
 */
#include "modules/navigation/carving/obstacle_volume.h"

#include <algorithm>
#include <cmath>

#include "math/vector2.h"
#include "modules/navigation/carving/carve_tuning.h"

namespace {

constexpr int32_t BoxCorners = 8;
constexpr int32_t CapsuleDirections = 8;
// Must match what BuildCapsuleVolume writes: 8 * 4 + 2 = 34. The outline store then holds 2 * 35 =
// 70 corners, and with four closing planes the volume stays at 74, below NavCarveHull::MaxPlanes.
constexpr int32_t CapsulePoints = CapsuleDirections * 4 + 2;

ClipPlane Plane(const Vector3f& normal, float offset)
{
    ClipPlane plane;
    plane.normal = normal;
    plane.offset = offset;
    return plane;
}

// The shape's up direction: each axis weighted by how upright it stands and by the larger of
// the two other extents, so the axis across the shape's flat side wins.
Vector3f UpDirection(const CarveShape& shape)
{
    const Vector3f& e = shape.extents;
    // Multiplying an axis by its own y makes its sign irrelevant, so an axis pointing down counts
    // as if it pointed up. For an upright plate with extents 5, 0.1, 5, axisY gets weight 5 and
    // the level axes get 0.
    Vector3f v = CarveTuning::FallbackPlaneNormal + std::max(e.y, e.z) * shape.axisX.y * shape.axisX +
                 std::max(e.x, e.z) * shape.axisY.y * shape.axisY + std::max(e.x, e.y) * shape.axisZ.y * shape.axisZ;
    const float length = Magnitude(v);
    v = length > CarveTuning::PlaneNormaliseThreshold ? v / length : CarveTuning::FallbackPlaneNormal;
    const float threshold = CarveTuning::PlaneNormaliseThreshold;
    if (SqrMagnitude(v - CarveTuning::FallbackPlaneNormal) <= threshold * threshold)
        v = CarveTuning::WorldUp;
    return v;
}

}  // namespace

bool BuildBoxVolume(DynamicArray<ClipPlane>& volume, const CarveShape& shape, const Vector3f& centre, float agentHeight,
                    float agentRadius)
{
    const Vector3f c = shape.centre - centre;
    const Vector3f& e = shape.extents;
    Vector3f corners[BoxCorners];
    // The low three bits of i choose the signs: i = 5 gives +x, -y, +z.
    for (int32_t i = 0; i < BoxCorners; ++i) {
        const float sx = (i & 1) != 0 ? e.x : -e.x;
        const float sy = (i & 2) != 0 ? e.y : -e.y;
        const float sz = (i & 4) != 0 ? e.z : -e.z;
        corners[i] = c + sx * shape.axisX + sy * shape.axisY + sz * shape.axisZ;
    }
    return BuildObstacleVolume(volume, shape, centre, agentHeight, agentRadius, corners, BoxCorners);
}

bool BuildCapsuleVolume(DynamicArray<ClipPlane>& volume, const CarveShape& shape, const Vector3f& centre,
                        float agentHeight, float agentRadius)
{
    float r = 0.0f;
    float h = 0.0f;
    SplitCapsuleExtents(r, h, shape.extents);
    const Vector3f c = shape.centre - centre;
    const Vector3f& up = shape.axisY;
    // Points on the circle itself would give an outline that cuts inside it. A regular octagon
    // encloses a circle of radius r when its corners lie at r / cos(22.5 degrees), about 1.082 r.
    const float ring = r / std::cos(CarveTuning::HalfStepAngle);
    const float cap = r * CarveTuning::CapRingFactor / std::cos(CarveTuning::HalfStepAngle);
    Vector3f points[CapsulePoints];
    int32_t count = 0;
    for (int32_t i = 0; i < CapsuleDirections; ++i) {
        const float theta = float(i) * CarveTuning::StepAngle;
        const Vector3f d = std::cos(theta) * shape.axisX + std::sin(theta) * shape.axisZ;
        points[count++] = c + ring * d - h * up;
        points[count++] = c + ring * d + h * up;
        points[count++] = c + cap * d - (h + cap) * up;
        points[count++] = c + cap * d + (h + cap) * up;
    }
    points[count++] = c - (ring + h) * up;
    points[count++] = c + (ring + h) * up;
    return BuildObstacleVolume(volume, shape, centre, agentHeight, agentRadius, points, count);
}

bool BuildObstacleVolume(DynamicArray<ClipPlane>& volume, const CarveShape& shape, const Vector3f& centre,
                         float agentHeight, float agentRadius, const Vector3f* points, int32_t pointCount)
{
    volume.Resize(0);
    if (pointCount <= 0)
        return false;
    // Room for the hull (count + 1) and for its offset (twice the hull).
    DynamicArray<Vector2f> plane(LabelTempThread);
    DynamicArray<Vector2f> hull(LabelTempThread);
    DynamicArray<Vector2f> outline(LabelTempThread);
    const uint32_t n = static_cast<uint32_t>(pointCount);
    if (!plane.Resize(n) || !hull.Resize(n + 1) || !outline.Resize(2 * (n + 1)))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        plane[i] = Vector2f(points[i].x, points[i].z);
    int32_t hullCount = ConvexHull2D(hull.Data(), plane.Data(), pointCount);
    SimplifyPolygon2D(hull.Data(), hullCount, agentRadius * CarveTuning::OutlineSimplifyFactor);
    // A footprint reduced to a point or a line has no inside to offset and ends in the false
    // return below.
    const int32_t outlineCount = hullCount >= 3 ? OffsetConvexPolygon2D(outline.Data(), hull.Data(), hullCount, agentRadius)
                                                : 0;
    if (outlineCount < 3)
        return false;

    for (int32_t i = 0; i < outlineCount; ++i) {
        const Vector2f& a = outline[uint32_t(i)];
        const Vector2f& b = outline[uint32_t((i + 1) % outlineCount)];
        const float dx = b.x - a.x;
        const float dz = b.y - a.y;
        const float length = std::sqrt(dz * dz + dx * dx);
        // For an edge from (0, 0) to (1, 0) the normal is +z, so the outline has to run with its
        // inside on the -z side, or the planes would face inward.
        const Vector3f normal = length > CarveTuning::PlaneNormaliseThreshold
                                    ? Vector3f(-dz / length, 0.0f, dx / length)
                                    : CarveTuning::FallbackPlaneNormal;
        volume.PushBack(Plane(normal, -(normal.x * a.x + normal.z * a.y)));
    }

    const Vector3f v = UpDirection(shape);
    float vmin = Dot(v, points[0]);
    float vmax = vmin;
    for (int32_t i = 1; i < pointCount; ++i) {
        const float d = Dot(v, points[i]);
        vmin = std::min(vmin, d);
        vmax = std::max(vmax, d);
    }
    // Behind this plane means Dot(v, p) >= vmin - agentHeight. With vmin = 1 and a height of 2 the
    // region starts at -1, so ground with too little headroom under the obstacle is cut as well.
    volume.PushBack(Plane(-v, vmin - agentHeight));
    volume.PushBack(Plane(v, -vmax));
    const Vector3f& up = CarveTuning::WorldUp;
    // Slanted end planes keep rising and falling across the widened outline. Beyond the tilt
    // limit, two level planes taken from the shape's bounds also limit the height, again with the
    // agent height added below.
    if (std::fabs(Dot(up, v)) <= std::cos(CarveTuning::TiltLimitAngle)) {
        volume.PushBack(Plane(-up, Dot(up, shape.bounds.min - centre) - agentHeight));
        volume.PushBack(Plane(up, -Dot(up, shape.bounds.max - centre)));
    }
    return true;
}
