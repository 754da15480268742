/*
 * Provides the geometric tests and projections for navigation polygons, mostly in the xz plane
 * with y as height. The convex polygon tests share one winding, in which TriArea2D is positive or
 * zero for an edge's start, its end and an inside point. Tile borders are handled in two steps:
 * ProjectEdgeProfile turns border points into profiles of rising u, and EdgeProfilesConnect
 * compares two of them. The functions keep no state, and results beyond the return value go to the
 * caller's references and arrays.
 */
#include "modules/navigation/nav_geometry.h"

#include "modules/navigation/nav_mesh.h"

// Gives twice the signed area, ignoring y. In (x, z), a = (0, 0), b = (0, 1) and c = (1, 0) give
// 1; swapping b and c gives -1, and points on one line give 0.
float TriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float abx = b.x - a.x;
    const float abz = b.z - a.z;
    const float acx = c.x - a.x;
    const float acz = c.z - a.z;
    const float first = acx * abz;
    const float second = abx * acz;
    return first - second;
}

namespace {

// t = dot / lengthSqr clamped to 0..1; 0 for a segment without length.
float SegmentParameter(float dot, float lengthSqr)
{
    float t = lengthSqr > 0.0f ? dot / lengthSqr : 0.0f;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return t;
}

}  // namespace

float DistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t)
{
    const float pqx = q.x - p.x;
    const float pqz = q.z - p.z;
    float dx = pt.x - p.x;
    float dz = pt.z - p.z;
    t = SegmentParameter(pqx * dx + pqz * dz, pqx * pqx + pqz * pqz);
    // dx and dz are reused here: from now on they lead from pt to the closest point on the
    // segment. For a segment without length t is 0, so this is the distance to p.
    dx = p.x + t * pqx - pt.x;
    dz = p.z + t * pqz - pt.z;
    return dx * dx + dz * dz;
}

float DistancePtSegSqr(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t)
{
    const Vector3f pq = q - p;
    const Vector3f d = pt - p;
    t = SegmentParameter(Dot(pq, d), Dot(pq, pq));
    const Vector3f closest = p + pq * t - pt;
    return Dot(closest, closest);
}

// Finds which feature of the triangle is nearest by testing corners and edges in turn, with the
// interior left for last. For a = (0, 0, 0), b = (2, 0, 0), c = (0, 0, 2) and p = (1, 5, -1), d1
// is 2, d3 is -2 and vc is -8, so edge ab is chosen and the result is a + ab * (2 / 4) = (1, 0,
// 0).
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a;
    const Vector3f ac = c - a;
    const Vector3f ap = p - a;
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Here p projects inside the triangle, and va, vb and vc are the unscaled weights of a, b and
    // c.
    const float s = 1.0f / (va + vb + vc);
    return a + ab * (vb * s) + ac * (vc * s);
}

bool ClosestHeightOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& h)
{
    const float e0x = c.x - a.x, e0z = c.z - a.z;
    const float e1x = b.x - a.x, e1z = b.z - a.z;
    const float e2x = p.x - a.x, e2z = p.z - a.z;
    const float d00 = e0x * e0x + e0z * e0z;
    const float d01 = e0x * e1x + e0z * e1z;
    const float d02 = e0x * e2x + e0z * e2z;
    const float d11 = e1x * e1x + e1z * e1z;
    const float d12 = e1x * e2x + e1z * e2z;
    const float denominator = d00 * d11 - d01 * d01;
    // A triangle without area in xz covers no point (and would divide by zero).
    if (denominator == 0.0f)
        return false;
    const float inv = 1.0f / denominator;
    // u is the weight of c and v the weight of b, which is why the height below pairs u with c.y.
    // On failure h is not written.
    const float u = (d11 * d02 - d01 * d12) * inv;
    const float v = (d00 * d12 - d01 * d02) * inv;
    if (u >= NavGeometryTolerance::HeightOnTriangleLow && v >= NavGeometryTolerance::HeightOnTriangleLow &&
        u + v <= NavGeometryTolerance::HeightOnTriangleHigh) {
        h = a.y + (c.y - a.y) * u + (b.y - a.y) * v;
        return true;
    }
    return false;
}

// Needs a convex polygon in the winding where the inside lies to the right of each edge, with x to
// the right and z up; the opposite winding rejects inside points. A point exactly on an edge
// counts as inside.
bool PointInConvexPoly2D(const Vector3f& pt, const Vector3f* verts, int n)
{
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        const float lhs = (vi.x - vj.x) * (pt.z - vj.z);
        const float rhs = (vi.z - vj.z) * (pt.x - vj.x);
        if (lhs > rhs)
            return false;
    }
    return true;
}

bool DistancePtPolyEdgesSqr(const Vector3f& pt, const Vector3f* verts, int n, float* ed, float* et)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        // Counts the edges crossed by a ray towards positive x; an odd count means inside,
        // whatever the winding. The first test ensures that the two z values differ, so the
        // division cannot be by zero.
        if (((vi.z > pt.z) != (vj.z > pt.z)) &&
            (pt.x < (vj.x - vi.x) * (pt.z - vi.z) / (vj.z - vi.z) + vi.x))
            inside = !inside;
        // Entry j describes the edge from vertex j to the next one, so ed and et each need room
        // for n values. They are filled for outside points too.
        ed[j] = DistancePtSegSqr2D(pt, vj, vi, et[j]);
    }
    return inside;
}

// Clips the segment against each edge of a convex polygon. For the square (0, 0), (0, 1), (1, 1),
// (1, 0) in (x, z) and a segment from (-1, 0.5) to (3, 0.5), it enters at tmin 0.25 through edge 0
// and leaves at tmax 0.5 through edge 2. An index stays -1 when the segment starts or ends inside.
bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int n, float& tmin,
                            float& tmax, int& segMin, int& segMax)
{
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const float dirx = p1.x - p0.x;
    const float dirz = p1.z - p0.z;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float edgex = verts[i].x - verts[j].x;
        const float edgez = verts[i].z - verts[j].z;
        const float diffx = p0.x - verts[j].x;
        const float diffz = p0.z - verts[j].z;
        const float num = edgez * diffx - edgex * diffz;
        const float den = dirz * edgex - dirx * edgez;
        if (den < NavGeometryTolerance::ParallelSegment && den > -NavGeometryTolerance::ParallelSegment) {
            // A segment parallel to an edge never crosses it, so it either lies wholly outside
            // that edge or is left to the others.
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        if (den < 0.0f) {
            if (t > tmin) {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        } else {
            if (t < tmax) {
                tmax = t;
                segMax = j;
                if (tmax < tmin)
                    return false;
            }
        }
    }
    return true;
}

namespace {

void ProjectPoly(float axisx, float axisz, const Vector3f* verts, int n, float& lo, float& hi)
{
    lo = hi = axisx * verts[0].x + axisz * verts[0].z;
    for (int i = 1; i < n; ++i) {
        const float d = axisx * verts[i].x + axisz * verts[i].z;
        if (d < lo)
            lo = d;
        if (d > hi)
            hi = d;
    }
}

bool SeparatedOnEdgesOf(const Vector3f* edges, int ne, const Vector3f* a, int na, const Vector3f* b, int nb)
{
    for (int i = 0, j = ne - 1; i < ne; j = i++) {
        // The axis is perpendicular to the edge but not scaled to unit length. Projections, and so
        // the effect of the overlap tolerance, depend on the edge's length: an edge of length 2
        // doubles every projected distance.
        const float axisx = edges[i].z - edges[j].z;
        const float axisz = -(edges[i].x - edges[j].x);
        float amin, amax, bmin, bmax;
        ProjectPoly(axisx, axisz, a, na, amin, amax);
        ProjectPoly(axisx, axisz, b, nb, bmin, bmax);
        // Intervals that overlap by less than the tolerance count as separated.
        if (amin + NavGeometryTolerance::PolygonOverlap > bmax || bmin > amax - NavGeometryTolerance::PolygonOverlap)
            return true;
    }
    return false;
}

}  // namespace

bool OverlapPolyPoly2D(const Vector3f* a, int na, const Vector3f* b, int nb)
{
    if (na <= 0 || nb <= 0)
        return false;
    // Convex polygons are apart exactly when some edge normal of either one separates them, so
    // both sets of edges are tried. The empty case has to be caught first because ProjectPoly
    // reads the first vertex unconditionally.
    return !SeparatedOnEdgesOf(a, na, a, na, b, nb) && !SeparatedOnEdgesOf(b, nb, a, na, b, nb);
}

void OrientedBoxCorners(Vector3f* corners, const Vector3f& center, const float* halfSizes, const Vector3f& axis0,
                        const Vector3f& axis1, const Vector3f& axis2)
{
    const Vector3f e0 = axis0 * halfSizes[0];
    const Vector3f e1 = axis1 * halfSizes[1];
    const Vector3f e2 = axis2 * halfSizes[2];
    for (int i = 0; i < 8; ++i) {
        Vector3f corner = center;
        // The bits of i choose the sign along each axis: corner 5, binary 101, is center + e0 - e1
        // + e2.
        corner = (i & 1) != 0 ? corner + e0 : corner - e0;
        corner = (i & 2) != 0 ? corner + e1 : corner - e1;
        corner = (i & 4) != 0 ? corner + e2 : corner - e2;
        corners[i] = corner;
    }
}

void ProjectEdgeProfile(int side, int n, NavEdgeProfilePoint* pairs, const Vector3f* points)
{
    const bool alongZ = side == 0 || side == 4;
    const bool alongX = side == 2 || side == 6;
    if (!alongZ && !alongX) {
        for (int i = 0; i < n; ++i)
            pairs[i] = NavEdgeProfilePoint{};
        return;
    }
    if (n <= 0)
        return;
    auto u = [alongZ](const Vector3f& p) { return alongZ ? p.z : p.x; };
    // Reverses a border that runs downwards, so z values 5, 3, 1 come out as 1, 3, 5. Only the
    // first and last points are compared, so the points must already run in one direction.
    const bool forward = u(points[n - 1]) > u(points[0]);
    for (int i = 0; i < n; ++i) {
        const Vector3f& p = points[forward ? i : n - 1 - i];
        pairs[i] = NavEdgeProfilePoint{u(p), p.y};
    }
}

void InsertEdgePoint(int& count, float t, const Vector3f& point, NavEdgePoint* list, int capacity)
{
    // A full list drops the new point without telling the caller; an unchanged count is the only
    // sign.
    if (count >= capacity)
        return;
    int at = 0;
    // Keeps the list in rising order of t. A point with an equal t goes in front of the one
    // already there.
    while (at < count && list[at].t < t)
        ++at;
    for (int i = count; i > at; --i)
        list[i] = list[i - 1];
    list[at] = NavEdgePoint{t, point};
    ++count;
}

namespace {

float ProfileHeightAt(const NavEdgeProfilePoint& p, const NavEdgeProfilePoint& q, float u)
{
    const float du = q.u - p.u;
    // A span without width has no slope to follow, so its first height is used and the division by
    // zero avoided.
    if (du == 0.0f)
        return p.h;
    return p.h + (q.h - p.h) * ((u - p.u) / du);
}

}  // namespace

bool EdgeProfilesConnect(const NavEdgeProfilePoint* a, int na, const NavEdgeProfilePoint* b, int nb, float margin,
                         float climb)
{
    const float scaledClimb = climb * NavGeometryTolerance::ProfileClimbFactor;
    const float tol = scaledClimb * scaledClimb;
    for (int i = 0; i + 1 < na; ++i) {
        for (int j = 0; j + 1 < nb; ++j) {
            // The shared stretch of the two spans is shortened by margin at both ends: spans 0 to
            // 4 and 2 to 6 with margin 0.1 leave 2.1 to 3.9. Both profiles must have rising u for
            // this to hold.
            const float lo = (a[i].u > b[j].u ? a[i].u : b[j].u) + margin;
            const float hi = (a[i + 1].u < b[j + 1].u ? a[i + 1].u : b[j + 1].u) - margin;
            if (!(lo <= hi))
                continue;
            const float dLo = ProfileHeightAt(b[j], b[j + 1], lo) - ProfileHeightAt(a[i], a[i + 1], lo);
            const float dHi = ProfileHeightAt(b[j], b[j + 1], hi) - ProfileHeightAt(a[i], a[i + 1], hi);
            // The height difference is linear over the stretch, so opposite signs at the ends mean
            // that the profiles cross. With equal signs the smallest gap is at one end, so testing
            // the two ends is enough.
            if (dLo * dHi < 0.0f)
                return true;
            if (tol >= dLo * dLo || tol >= dHi * dHi)
                return true;
        }
    }
    return false;
}

bool ClosestPointOnPolyDetail(const NavMeshTile& tile, const NavPoly& poly, const Vector3f& pos, Vector3f& point)
{
    // The index comes from the address, so poly must be an element of tile.polys and not a copy of
    // one.
    const uint32_t polyIndex = uint32_t(&poly - tile.polys);
    const NavPolyDetail& detail = tile.detailMeshes[polyIndex];
    bool found = false;
    float best = 0.0f;
    for (uint32_t k = 0; k < detail.triCount; ++k) {
        const NavDetailTri& tri = tile.detailTris[detail.triBase + k];
        Vector3f v[3];
        for (int m = 0; m < 3; ++m)
            v[m] = tile.DetailVertex(poly, detail, tri.verts[m]);
        const Vector3f closest = ClosestPointOnTriangle(pos, v[0], v[1], v[2]);
        const Vector3f d = closest - pos;
        const float distanceSqr = Dot(d, d);
        // On equal distances the earlier triangle wins. A polygon without detail triangles returns
        // false and leaves point unwritten.
        if (!found || distanceSqr < best) {
            found = true;
            best = distanceSqr;
            point = closest;
        }
    }
    return found;
}

int NavClampToInt(float value, int lo, int hi)
{
    // Written as negated comparisons so that NaN gives lo. The bounds are applied before the
    // conversion because converting a float outside the range of int is undefined; values in
    // between lose their fraction, so 2.7 gives 2.
    if (!(value > float(lo)))
        return lo;
    if (!(value < float(hi)))
        return hi;
    return int(value);
}
