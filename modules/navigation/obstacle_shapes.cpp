/*
 * Cuts oriented boxes and capsules to a height range, describes the cut in the horizontal plane
 * and measures how deep a disc sinks into it. In each Vector2f, y holds world z. Box corners go
 * through SliceBoxCorners and ConvexHull2D, whose outline feeds either BoxSliceSegments or
 * PolygonDiscPenetration. Capsules go through SliceCapsule, which yields a point or a segment with
 * a radius. The polygon functions share the hull's winding, clockwise with x to the right and z
 * upwards, and would take inside for outside with the other.
 */
#include "modules/navigation/obstacle_shapes.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ObstacleShapeTuning;

// Positive when p lies to the right of the line from o to a: o (0,0), a (0,1) and p (1,0) give 1.
// Points on the line give 0.
float Cross2D(const Vector2f& o, const Vector2f& a, const Vector2f& p)
{
    return (a.y - o.y) * (p.x - o.x) - (p.y - o.y) * (a.x - o.x);
}

Vector2f UnitOrFallback(float dx, float dz)
{
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!(length > NormaliseThreshold))
        return FallbackDirection;
    return Vector2f(dx / length, dz / length);
}

// NaN (a zero-length axis span) counts as 0.
float Clamp01(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

Vector2f ClosestOnSegment(const Vector2f& a, const Vector2f& b, const Vector2f& q)
{
    const float dx = b.x - a.x, dz = b.y - a.y;
    const float lengthSqr = dx * dx + dz * dz;
    // A segment this short has no usable direction, so its first end stands for all of it.
    if (lengthSqr <= SmallValue)
        return a;
    const float t = Clamp01(((q.x - a.x) * dx + (q.y - a.y) * dz) / lengthSqr);
    return Vector2f(a.x + dx * t, a.y + dz * t);
}

float Distance2D(const Vector2f& a, const Vector2f& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The two corner numbers of an edge differ in exactly one bit, so the corner array must be
// numbered with one bit for each box axis.
const int BoxEdgeCorners[12][2] = {{1, 0}, {3, 1}, {2, 3}, {0, 2}, {5, 4}, {7, 5},
                                   {6, 7}, {4, 6}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};

int SliceHull(Vector2f* hull, const Vector3f* corners, float yMin, float yMax)
{
    Vector2f points[MaxSlicePoints];
    const int count = SliceBoxCorners(points, corners, 8, yMin, yMax);
    // One entry more than the points, because ConvexHull2D writes the closing point before leaving
    // it out of the count.
    Vector2f room[MaxSlicePoints + 1];
    const int n = ConvexHull2D(room, points, count);
    std::copy(room, room + n, hull);
    return n;
}

}  // namespace

bool GetBoxEdge(int k, int& first, int& second)
{
    if (k < 0 || k > 11) {
        first = second = -1;
        return false;
    }
    first = BoxEdgeCorners[k][0];
    second = BoxEdgeCorners[k][1];
    return true;
}

void BoxAABBExtents(Vector3f& out, const Vector3f& e, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // Each world extent sums the half sizes projected on that axis, which needs unit axes. A box
    // of half size 1 turned 45 degrees about y reaches about 1.414 along x and z.
    out.x = e.x * std::fabs(x.x) + e.y * std::fabs(y.x) + e.z * std::fabs(z.x);
    out.y = e.x * std::fabs(x.y) + e.y * std::fabs(y.y) + e.z * std::fabs(z.y);
    out.z = e.x * std::fabs(x.z) + e.y * std::fabs(y.z) + e.z * std::fabs(z.z);
}

void CapsuleAABBExtents(Vector3f& out, const Vector3f& extents, const Vector3f&, const Vector3f& y, const Vector3f&)
{
    float r = 0.0f, h = 0.0f;
    SplitCapsuleExtents(r, h, extents);
    // The end spheres reach r in every direction; the centre line adds only its projection.
    out.x = std::fabs(y.x) * h + r;
    out.y = std::fabs(y.y) * h + r;
    out.z = std::fabs(y.z) * h + r;
}

void SplitCapsuleExtents(float& radius, float& halfLength, const Vector3f& extents)
{
    radius = std::max(extents.x, extents.z);
    // The y extent includes the round cap. Extents (0.5, 2, 0.3) give radius 0.5 and a centre line
    // reaching 1.5 to each side; a y extent no larger than the radius gives a sphere.
    const float h = extents.y - radius;
    halfLength = h > CylinderLengthThreshold ? h : 0.0f;
}

bool ComparePoints2D(const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

Vector2f Centroid2D(const Vector2f* points, int count)
{
    Vector2f sum;
    for (int i = 0; i < count; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    if (count > 0) {
        sum.x /= float(count);
        sum.y /= float(count);
    }
    return sum;
}

// Builds the outline as two chains over the sorted points, popping each point that does not make a
// right turn, which also removes points on a straight line. It reorders the input, and hull needs
// room for count + 1 points. Collinear or coincident points give at most 2, so callers ask for 3
// or more.
int ConvexHull2D(Vector2f* hull, Vector2f* points, int count)
{
    if (count <= 0)
        return 0;
    std::sort(points, points + count, ComparePoints2D);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        while (n >= 2 && Cross2D(hull[n - 2], hull[n - 1], points[i]) <= 0.0f)
            --n;
        hull[n++] = points[i];
    }
    // Keeps the way back from popping points of the finished first chain.
    const int lowerEnd = n + 1;
    for (int i = count - 2; i >= 0; --i) {
        while (n >= lowerEnd && Cross2D(hull[n - 2], hull[n - 1], points[i]) <= 0.0f)
            --n;
        hull[n++] = points[i];
    }
    // The last point written is the first one again. A single input point therefore gives 0.
    return n - 1;
}

void SimplifyPolygon2D(Vector2f* polygon, int& count, float tolerance)
{
    const float toleranceSqr = tolerance * tolerance;
    int i = 0;
    while (i < count && count > 2) {
        const Vector2f& p = polygon[i == 0 ? count - 1 : i - 1];
        const Vector2f& n = polygon[i + 1 == count ? 0 : i + 1];
        const Vector2f& v = polygon[i];
        const Vector2f k = ClosestOnSegment(p, n, v);
        const float dx = v.x - k.x, dz = v.y - k.y;
        // The vertex is nearly on the line between its neighbours. After a removal i stays put,
        // because the next vertex has moved into its place; the loop stops at two vertices.
        if (dx * dx + dz * dz < toleranceSqr) {
            std::copy(polygon + i + 1, polygon + count, polygon + i);
            --count;
        } else {
            ++i;
        }
    }
}

// Moves each edge outwards by d and writes one point for a corner, or two where the outline turns
// sharply. The output therefore needs room for 2 * count points, and must not be the input array,
// whose neighbours are still read.
int OffsetConvexPolygon2D(Vector2f* out, const Vector2f* polygon, int count, float d)
{
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const Vector2f& p = polygon[i == 0 ? count - 1 : i - 1];
        const Vector2f& v = polygon[i];
        const Vector2f& n = polygon[i + 1 == count ? 0 : i + 1];
        const Vector2f din = UnitOrFallback(v.x - p.x, v.y - p.y);
        const Vector2f dout = UnitOrFallback(n.x - v.x, n.y - v.y);
        const Vector2f nin(-din.y, din.x);
        const Vector2f nout(-dout.y, dout.x);
        const float u = din.x * dout.x + din.y * dout.y;
        if (u < BevelThreshold) {
            const float shift = BevelShiftScale * std::fabs(u) + BevelShiftBase;
            out[written++] = Vector2f(v.x + d * (shift * din.x + nin.x), v.y + d * (shift * din.y + nin.y));
            out[written++] = Vector2f(v.x + d * (shift * din.x + nout.x), v.y + d * (shift * din.y + nout.y));
        } else {
            // Dividing the mean normal by its squared length puts the point at distance d from
            // both edges. Normals (-1,0) and (0,1) have the mean (-0.5,0.5) with squared length
            // 0.5, which gives (-1,1).
            Vector2f m((nin.x + nout.x) * 0.5f, (nin.y + nout.y) * 0.5f);
            const float lengthSqr = m.x * m.x + m.y * m.y;
            if (lengthSqr > SmallValue) {
                m.x /= lengthSqr;
                m.y /= lengthSqr;
            }
            out[written++] = Vector2f(v.x + d * m.x, v.y + d * m.y);
        }
    }
    return written;
}

// Collects the corners inside the range and the places where edges cross its two levels. An
// upright box from y = 0 to 3 cut to 1 to 2 has no corner inside, but its four upright edges cross
// both levels and give 8 points, which the hull reduces to 4.
int SliceBoxCorners(Vector2f* points, const Vector3f* corners, int cornerCount, float yMin, float yMax)
{
    if (cornerCount != 8)
        return 0;
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        if (yMin < corners[i].y && corners[i].y < yMax)
            points[n++] = Vector2f(corners[i].x, corners[i].z);
    }
    for (const auto& edge : BoxEdgeCorners) {
        const Vector3f* hi = &corners[edge[0]];
        const Vector3f* lo = &corners[edge[1]];
        if (hi->y < lo->y)
            std::swap(hi, lo);
        // Called only for a level strictly between the two ends, so the height difference is never
        // 0.
        auto crossing = [&](float level) {
            const float t = (level - lo->y) / (hi->y - lo->y);
            return Vector2f(lo->x + (hi->x - lo->x) * t, lo->z + (hi->z - lo->z) * t);
        };
        if (lo->y < yMax && yMax < hi->y)
            points[n++] = crossing(yMax);
        if (lo->y < yMin && yMin < hi->y)
            points[n++] = crossing(yMin);
    }
    return n;
}

int BoxSliceSegments(float* segments, Vector2f* points, const Vector3f* corners, float yMin, float yMax,
                     float offset)
{
    Vector2f hull[MaxSlicePoints];
    const int n = SliceHull(hull, corners, yMin, yMax);
    if (n < 3)
        return 0;
    // Each edge is moved along its own normal, so the moved edges do not meet at the corners;
    // points receives the corners unmoved. Each edge takes four floats in segments.
    for (int k = 0; k < n; ++k) {
        const Vector2f& a = hull[k];
        const Vector2f& b = hull[k + 1 == n ? 0 : k + 1];
        const Vector2f dir = UnitOrFallback(b.x - a.x, b.y - a.y);
        const Vector2f normal(-dir.y, dir.x);
        segments[4 * k + 0] = a.x + offset * normal.x;
        segments[4 * k + 1] = a.y + offset * normal.y;
        segments[4 * k + 2] = b.x + offset * normal.x;
        segments[4 * k + 3] = b.y + offset * normal.y;
        points[k] = a;
    }
    return n;
}

bool PolygonDiscPenetration(float& depth, const Vector2f* polygon, int count, const Vector2f& q, float radius)
{
    depth = 0.0f;
    if (count <= 0)
        return false;
    const Vector2f c = Centroid2D(polygon, count);
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Vector2f& a = polygon[j];
        const Vector2f& b = polygon[i];
        // Looks for the edge whose sector, seen from the centroid, holds q: q must lie clockwise
        // of a and anticlockwise of b. The sector and not the distance picks the edge.
        const float sideA = (q.y - c.y) * (a.x - c.x) - (a.y - c.y) * (q.x - c.x);
        const float sideB = (q.y - c.y) * (b.x - c.x) - (b.y - c.y) * (q.x - c.x);
        if (!(sideA <= SmallValue && sideB >= 0.0f))
            continue;
        const Vector2f k = ClosestOnSegment(a, b, q);
        const float s = Distance2D(q, k);
        const bool inside = (q.y - a.y) * (b.x - a.x) - (b.y - a.y) * (q.x - a.x) < 0.0f;
        // With radius 0.5, a centre 0.2 inside the edge gives depth 0.7 and one 0.2 outside gives
        // 0.3.
        if (inside) {
            depth = s + radius;
            return true;
        }
        if (s * s >= radius * radius)
            return false;
        depth = radius - s;
        return true;
    }
    return false;
}

bool BoxSlicePenetration(float& depth, const Vector3f* corners, const Vector3f& position, float radius, float yMin,
                         float yMax)
{
    Vector2f hull[MaxSlicePoints];
    const int n = SliceHull(hull, corners, yMin, yMax);
    if (n <= 2) {
        depth = 0.0f;
        return false;
    }
    return PolygonDiscPenetration(depth, hull, n, Vector2f(position.x, position.z), radius);
}

int SliceCapsule(float* segment, float& radius, const Vector3f& centre, const Vector3f& extents,
                 const Vector3f& axisY, float yMin, float yMax)
{
    float r = 0.0f, h = 0.0f;
    SplitCapsuleExtents(r, h, extents);
    // The axis is turned to point upwards, so b is always the lower end and t the upper.
    const Vector3f up = axisY.y < 0.0f ? -axisY : axisY;
    const Vector3f b = centre - up * h;
    const Vector3f t = centre + up * h;
    const float length = t.y - b.y;
    const bool upright = up.y > UprightThreshold;
    auto at = [&](float parameter) { return b + (t - b) * Clamp01(parameter); };
    auto write = [&](int index, const Vector3f& p) {
        segment[2 * index] = p.x;
        segment[2 * index + 1] = p.z;
    };
    // Is 0 for an upright capsule and r for a lying one. It extends the clipped centre line past
    // the range, since the side of a leaning capsule reaches beyond the height of its axis.
    const float lean = (1.0f - up.y) * r;

    // The centre line is wholly above the range, so only the lower cap can reach in. Its circle
    // shrinks with the gap: radius 0.5 and gap 0.3 give 0.4. When the gap exceeds the radius the
    // answer is 0 and the outputs are left unset.
    if (b.y > yMax) {
        const float g = b.y - yMax;
        if (r < g)
            return 0;
        radius = std::sqrt(r * r - g * g);
        write(0, b);
        if (upright)
            return 1;
        write(1, r > t.y - yMax ? t : at((lean + g) / length));
        return 2;
    }
    // The centre line crosses the range and is clipped to it. For an upright capsule from y = 0 to
    // 2 and a range of 0.5 to 1 the parameters are 0.25 and 0.5. Both points then share x and z,
    // so callers must accept a segment of zero length.
    if (yMin <= t.y) {
        write(0, yMin > b.y ? at(((yMin - b.y) - lean) / length) : b);
        write(1, yMax < t.y ? at((lean + (yMax - b.y)) / length) : t);
        radius = r;
        return 2;
    }
    // The mirrored case: the capsule is below the range and only its upper cap can reach in.
    const float g = yMin - t.y;
    if (r < g)
        return 0;
    radius = std::sqrt(r * r - g * g);
    write(0, t);
    if (upright)
        return 1;
    write(1, r > yMin - b.y ? b : at(((yMin - b.y) - lean) / length));
    return 2;
}

bool CapsuleSlicePenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& axisY,
                             const Vector3f& position, float radius, float yMin, float yMax)
{
    depth = 0.0f;
    float segment[4] = {};
    float sliceRadius = 0.0f;
    const int kind = SliceCapsule(segment, sliceRadius, centre, extents, axisY, yMin, yMax);
    const Vector2f q(position.x, position.z);
    if (kind == 1) {
        // The depth is the overlap of the two radii: distance 0.7, slice radius 0.4 and disc
        // radius 0.5 give 0.2. A gap of up to SmallValue still counts here, so the depth can be
        // slightly below 0.
        const float d = Distance2D(q, Vector2f(segment[0], segment[1])) - sliceRadius - radius;
        if (d <= SmallValue) {
            depth = -d;
            return true;
        }
        return false;
    }
    if (kind == 2) {
        const Vector2f k = ClosestOnSegment(Vector2f(segment[0], segment[1]), Vector2f(segment[2], segment[3]), q);
        const float d = Distance2D(q, k) - sliceRadius - radius;
        if (d <= 0.0f) {
            depth = -d;
            return true;
        }
    }
    return false;
}
