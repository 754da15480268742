#pragma once
// Free geometry functions shared by the tile store, the tile linking and the queries.
// Positions are Vector3f with y up; the functions named 2D work in the horizontal xz plane
// and ignore y. Polygons are arrays of positions, edge j running from vertex j to vertex
// (j + 1) mod n. Every intermediate is a rounded single-precision float (the library builds
// with contraction off).

#include "math/vector3.h"

struct NavMeshTile;
struct NavPoly;

// One point of a projected edge profile: u along the tile side, h the height.
struct NavEdgeProfilePoint {
    float u = 0.0f;
    float h = 0.0f;
};

// One entry of an ordered edge point list.
struct NavEdgePoint {
    float t = 0.0f;
    Vector3f point;
};

// Tolerances left open by the format, fixed here.
namespace NavGeometryTolerance {
constexpr float HeightOnTriangleLow = -1.0e-4f;       // barycentric u and v may dip this far below 0
constexpr float HeightOnTriangleHigh = 1.0f + 1.0e-4f;  // and u + v this far above 1
constexpr float ParallelSegment = 1.0e-8f;            // |den| below it: the segment runs parallel
constexpr float PolygonOverlap = 1.0e-4f;             // touching polygons do not overlap
constexpr float ProfileClimbFactor = 1.0f;            // applied to the climb before squaring it
}  // namespace NavGeometryTolerance

// Twice the signed xz area of abc; <= 0 and >= 0 are the two turning senses.
float TriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c);
float DistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t);
float DistancePtSegSqr(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t);
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Whether p lies over abc in xz; h is written only then.
bool ClosestHeightOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& h);
// Points on an edge count as inside; n <= 0 gives true.
bool PointInConvexPoly2D(const Vector3f& pt, const Vector3f* verts, int n);
// ed[j], et[j]: squared distance and parameter of pt to edge j; the result is the crossing-rule
// inside test.
bool DistancePtPolyEdgesSqr(const Vector3f& pt, const Vector3f* verts, int n, float* ed, float* et);
// segMin and segMax name the edges (by their first vertex) where the segment enters and
// leaves; -1 means it starts or ends inside.
bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int n, float& tmin,
                            float& tmax, int& segMin, int& segMax);
bool OverlapPolyPoly2D(const Vector3f* a, int na, const Vector3f* b, int nb);
void OrientedBoxCorners(Vector3f* corners, const Vector3f& center, const float* halfSizes, const Vector3f& axis0,
                        const Vector3f& axis1, const Vector3f& axis2);
// u = z for sides 0 and 4, u = x for sides 2 and 6; pairs come out in ascending u.
void ProjectEdgeProfile(int side, int n, NavEdgeProfilePoint* pairs, const Vector3f* points);
void InsertEdgePoint(int& count, float t, const Vector3f& point, NavEdgePoint* list, int capacity);
bool EdgeProfilesConnect(const NavEdgeProfilePoint* a, int na, const NavEdgeProfilePoint* b, int nb, float margin,
                         float climb);
// The nearest point to pos over the polygon's detail triangles (the first one reaching the
// smallest squared distance wins). A polygon without detail triangles has none: false.
bool ClosestPointOnPolyDetail(const NavMeshTile& tile, const NavPoly& poly, const Vector3f& pos, Vector3f& point);

// True when the value is a finite number (neither infinite nor NaN).
inline bool NavIsFinite(float value) { return value - value == 0.0f; }
inline bool NavIsFinite(const Vector3f& v) { return NavIsFinite(v.x) && NavIsFinite(v.y) && NavIsFinite(v.z); }

// Converts after clamping to [lo, hi]; a NaN gives lo. The only float-to-integer conversion of
// the library, so that no value from a blob or a caller overflows it.
int NavClampToInt(float value, int lo, int hi);
