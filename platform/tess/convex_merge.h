#pragma once
// MergeConvexPolygons: the step that turns a triangulation into convex polygons of a bounded
// size. Triangles that share an edge are merged greedily, in triangle order, as long as the
// merged polygon keeps every corner convex (collinear corners allowed) and has at most
// polygonSize vertices, the way a tessellator that emits polygons merges its faces.
//
// Input: vertexCount vertices of 2 floats and triangleCount triangles of 3 indices. Vertices
// at the same position count as one, so triangles meeting at repeated points still merge.
// Output: polygons of polygonSize slots each, counter-clockwise, unused slots -1. False only
// when memory runs out (out is then empty).

#include <cstdint>

#include "core/containers/dynamic_array.h"

bool MergeConvexPolygons(const float* vertices, uint32_t vertexCount, const int32_t* triangles, uint32_t triangleCount,
                         int32_t polygonSize, DynamicArray<int32_t>& out);
