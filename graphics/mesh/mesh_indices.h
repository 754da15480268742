#pragma once
// The index forms of a mesh's submeshes: the conversions of strips and quads to triangle lists
// and the smooth normals of a triangle list, under the Mesh members of mesh_indices.cpp
// (declared in mesh.h). Indices are the mesh's 16-bit vertex indices; the triangle lists are
// 32-bit.
//
// Every function here reads exactly the count it is given and writes only to its output; the
// callers bound a submesh's range by the index bytes before they pass it on (a range outside
// them is no indices). Nothing here allocates except the appends to the caller's array.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "graphics/mesh/mesh_vertex_utilities.h"

// Appends the triangles of a strip: for k = 0 .. count - 3 the indices (a, b, c) at k, k + 1,
// k + 2 as (a, b, c) for even k and (b, a, c) for odd k, so that every triangle keeps the
// strip's winding; a triangle with a repeated index is dropped. False when memory runs out.
bool StripToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out);

// The same windows as StripToTriangles, written to caller storage for the terrain, tree,
// particle and physics code. CountStripTriangles is the number of windows whose three indices
// are pairwise different (0 below 3 indices); the writers fill 3 x that many values from out
// and answer the end of what they wrote.
int32_t CountStripTriangles(const uint16_t* strip, uint32_t count);
uint16_t* StripToTriangles16(const uint16_t* strip, uint32_t count, uint16_t* out);
uint32_t* StripToTriangles32(const uint16_t* strip, uint32_t count, uint32_t* out);
// Grow the vector by 3 x CountStripTriangles and write the triangles after its old values.
void AppendStripAsTriangles16(const uint16_t* strip, uint32_t count, std::vector<uint16_t>& out);
void AppendStripAsTriangles32(const uint16_t* strip, uint32_t count, std::vector<uint32_t>& out);
// Turns count / 3 triangles into one strip: true with exactly the strip's indices in out only
// when the builder chains every triangle into a single strip without link vertices; otherwise
// (no indices, triangles that share no edge, a builder failure) false with out empty.
bool BuildSingleStrip(const uint32_t* triangles, uint32_t count, std::vector<uint32_t>& out);

// Appends (p0, p1, p2) and (p0, p2, p3) for every whole quad; the count mod 4 trailing indices
// are ignored. False when memory runs out.
bool QuadsToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out);

// Gives every vertex the normalised sum of the unnormalised face normals (p1 - p0) x (p2 - p0)
// of the triangles that use it, so larger triangles weigh more; a vertex no triangle uses, or
// whose sum is zero, gets (0, 0, 0). Vertices at one place keep separate normals. A triangle
// with an index not below vertexCount is skipped, so no position is read and no normal written
// outside the vertexCount elements.
void ComputeSmoothNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount,
                          uint32_t triangleCount, StridedView normals);
