#pragma once
// Geometry of the obstacle shapes: enclosing boxes of rotated boxes and capsules, the
// horizontal slice of a box or a capsule between two heights, convex hulls, polygon
// simplification and offsetting, and how deep an agent disc reaches into a slice.
//
// Plane coordinates: a Vector2f here holds a world x in x and a world z in y (the height
// axis is dropped). Convex hulls are ordered so that for consecutive vertices a, b, c the
// value (b.z - a.z)(c.x - a.x) - (c.z - a.z)(b.x - a.x) is positive; the left normal
// (-dz, dx) of every edge then points outward.
//
// Every routine is a pure function of its arguments; outputs go to arrays the caller
// provides, sized as each declaration says, so nothing allocates.

#include <cstdint>

#include "math/minmax_aabb.h"
#include "math/vector2.h"
#include "math/vector3.h"

// The world-space shape of one obstacle when it was last built; kept by the carving.
struct CarveShape {
    enum Kind : uint32_t { Capsule = 0, Box = 1 };
    uint32_t kind = Capsule;
    Vector3f centre;
    Vector3f extents;  // box: half sizes along the axes; capsule: (radius, half height to a tip, radius)
    Vector3f axisX{1.0f, 0.0f, 0.0f};
    Vector3f axisY{0.0f, 1.0f, 0.0f};
    Vector3f axisZ{0.0f, 0.0f, 1.0f};
    MinMaxAABB bounds;
};

// Thresholds and coefficients the geometry leaves open (world units unless stated).
namespace ObstacleShapeTuning {
constexpr float CylinderLengthThreshold = 1.0e-4f;  // a shorter cylinder part is a sphere
constexpr float NormaliseThreshold = 1.0e-6f;       // shorter directions take the fallback
constexpr Vector2f FallbackDirection{1.0f, 0.0f};
constexpr float BevelThreshold = -0.01f;  // corner cosines below it are bevelled (square corners are not)
constexpr float BevelShiftScale = 0.5f;   // D = scale * |u| + base
constexpr float BevelShiftBase = 0.5f;
constexpr float SmallValue = 1.0e-6f;  // mean-normal, wedge, degenerate-segment and contact test
constexpr float UprightThreshold = 0.999f;  // an axis y above it counts as upright
// The carving margin factor: the agent radius times it widens tile boxes and carve outlines.
constexpr float CarveMarginFactor = 1.0f;
// 8 corners in the band plus two crossings on each of the 12 edges.
constexpr int MaxSlicePoints = 32;
}  // namespace ObstacleShapeTuning

// Edge k (0..11) of a box as its two corner indices; false (both -1) for any other k.
bool GetBoxEdge(int k, int& first, int& second);

void BoxAABBExtents(Vector3f& out, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                    const Vector3f& axisZ);
void CapsuleAABBExtents(Vector3f& out, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ);
void SplitCapsuleExtents(float& radius, float& halfLength, const Vector3f& extents);

bool ComparePoints2D(const Vector2f& a, const Vector2f& b);
Vector2f Centroid2D(const Vector2f* points, int count);
// Sorts points in place; hull has room for count + 1 points. Answers the hull size: collinear
// and duplicate points never remain, one point gives none.
int ConvexHull2D(Vector2f* hull, Vector2f* points, int count);
// Removes, in place, vertices closer than tolerance to the chord of their neighbours while
// more than 2 remain; count is updated.
void SimplifyPolygon2D(Vector2f* polygon, int& count, float tolerance);
// out has room for 2 * count points; answers how many were written.
int OffsetConvexPolygon2D(Vector2f* out, const Vector2f* polygon, int count, float distance);

// The candidate outline points of a box cut by the open band yMin < y < yMax; points has room
// for MaxSlicePoints. Without exactly 8 corners, none.
int SliceBoxCorners(Vector2f* points, const Vector3f* corners, int cornerCount, float yMin, float yMax);
// The outline of the slice (hull, below 3 points none) into points and, per outline edge, the
// edge pushed outward by offset as (x0, z0, x1, z1) into segments; both have room for
// MaxSlicePoints entries. Answers the outline size.
int BoxSliceSegments(float* segments, Vector2f* points, const Vector3f* corners, float yMin, float yMax,
                     float offset);
bool BoxSlicePenetration(float& depth, const Vector3f* corners, const Vector3f& position, float radius, float yMin,
                         float yMax);
bool PolygonDiscPenetration(float& depth, const Vector2f* polygon, int count, const Vector2f& point, float radius);
// 0: the band misses the capsule; 1: a circle around (segment[0], segment[1]); 2: a segment
// (x0, z0, x1, z1). radius is the slice radius.
int SliceCapsule(float* segment, float& radius, const Vector3f& centre, const Vector3f& extents,
                 const Vector3f& axisY, float yMin, float yMax);
bool CapsuleSlicePenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& axisY,
                             const Vector3f& position, float radius, float yMin, float yMax);
