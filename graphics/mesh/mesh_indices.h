#pragma once
// The index forms of a mesh's submeshes: the conversions of strips and quads to triangle lists,
// the vertex range and primitive count of a run of indices, and the smooth normals of a
// triangle list. Indices are the mesh's 16-bit vertex indices; the triangle lists are 32-bit.
//
// Every function here reads exactly the count it is given and writes only to its output; the
// callers bound a submesh's range by the index bytes before they pass it on (a range outside
// them is no indices). Nothing here allocates except the appends to the caller's array.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// Appends the triangles of a strip: for k = 0 .. count - 3 the indices (a, b, c) at k, k + 1,
// k + 2 as (a, b, c) for even k and (b, a, c) for odd k, so that every triangle keeps the
// strip's winding; a triangle with a repeated index is dropped. False when memory runs out.
bool StripToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out);

// Appends (p0, p1, p2) and (p0, p2, p3) for every whole quad; the count mod 4 trailing indices
// are ignored. False when memory runs out.
bool QuadsToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out);

// The smallest and largest of count indices; with no index {0xFFFF, 0}.
struct IndexRange {
    uint32_t smallest = 0xFFFF;
    uint32_t largest = 0;
};
IndexRange ComputeIndexRange(const uint16_t* indices, uint32_t count);

// The primitives that count indices of the topology draw: Triangles count / 3, TriangleStrip
// count - 2, Quads (count / 4) x 2, Lines count / 2, LineStrip count - 1, Points count, and 0
// for another topology or too few indices.
uint32_t CountTopologyPrimitives(int32_t topology, uint32_t count);

// One channel of a vertex block as strided floats: element i starts stride bytes after
// element i - 1.
struct StridedFloats {
    uint8_t* data = nullptr;
    uint32_t stride = 0;

    float* At(uint32_t element) const { return reinterpret_cast<float*>(data + size_t(element) * stride); }
};

// Gives every vertex the normalised sum of the unnormalised face normals (p1 - p0) x (p2 - p0)
// of the triangles that use it, so larger triangles weigh more; a vertex no triangle uses, or
// whose sum is zero, gets (0, 0, 0). Vertices at one place keep separate normals. A triangle
// with an index not below vertexCount is skipped, so no position is read and no normal written
// outside the vertexCount elements.
void ComputeSmoothNormals(StridedFloats positions, const uint32_t* triangles, uint32_t vertexCount,
                          uint32_t triangleCount, StridedFloats normals);
