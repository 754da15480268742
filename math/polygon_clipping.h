#pragma once
// Clipping of convex polygons by planes (Sutherland-Hodgman) and the screen bounds of a
// clipped volume (the screen rectangle of a light).
//
// Polygon lists: a packed array of vertices with a parallel list of per-polygon vertex
// counts, one byte each; the polygons follow each other in the vertex array. A point
// survives a clipping plane when n . p + d >= 0. Because counts are bytes, a polygon holds
// at most 255 vertices.
//
// Every clip writes only within the capacities it is given: a clip whose output would not
// fit is refused and leaves no partial result behind.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"
#include "math/plane.h"

constexpr int MaxPolygonVertexCount = 255;

enum class PolygonClipResult : int32_t {
    // Nothing of the polygon lies in front of the plane (or it had fewer than three
    // vertices).
    Empty = 0,
    Clipped = 1,
    // The clipped polygon, or its new points, would not fit the output capacities or a
    // byte count; nothing was written.
    Refused = 2,
};

// Clips the polygon of vertexCount vertices by the plane into outVertices (room for
// outCapacity vertices) and sets outCount. Each edge from vertex i to i + 1 (the last to
// vertex 0) emits: its end vertex when both ends are in front; its crossing of the plane
// when it leaves or enters the front (then also its end vertex when entering). Crossings
// are found with IntersectSegmentPlane and, in the order found, appended to newPoints
// (room for newPointCapacity points; newPointCount is the number already there); a null
// newPoints collects none. A polygon wholly in front comes back starting at vertex 1.
//
// Empty and Refused set outCount to 0 and leave newPointCount and newPoints' used part as
// they were. outVertices must not overlap vertices.
PolygonClipResult ClipPolygonByPlaneChecked(int vertexCount, const Vector3f* vertices, const Plane& plane,
                                            uint8_t& outCount, Vector3f* outVertices, int outCapacity,
                                            int& newPointCount, Vector3f* newPoints, int newPointCapacity);

// ClipPolygonByPlaneChecked as a bool: true when the clipped polygon is not empty. A refused
// clip answers false.
bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                        Vector3f* outVertices, int outCapacity, int& newPointCount, Vector3f* newPoints,
                        int newPointCapacity);

// Clips each of the polygonCount polygons of the list by the plane, projects every vertex
// of the clipped polygons as m x (p, 1) divided by w (a point whose |w| is not above
// Maths::ProjectionEpsilon projects to (0, 0, 0)), and grows bounds to contain each
// projected point. At the end min.x and min.y are raised to -1 and max.x and max.y lowered
// to +1 where they lie beyond; z is not clamped. vertices holds the sum of vertexCounts.
// A refused clip (a polygon whose clipped form has more than 255 vertices) answers false
// and leaves bounds as they came in; otherwise true.
bool ClipAndProjectBounds(const Vector3f* vertices, const uint8_t* vertexCounts, int polygonCount,
                          const Plane& plane, const Matrix4x4f& m, MinMaxAABB& bounds);
