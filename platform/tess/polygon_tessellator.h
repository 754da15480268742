#pragma once
// PolygonTessellator: the engine's polygon tessellation layer, a thin adapter over the GLU
// tessellator (no GL context needed).
//
// Contours added with AddContour are tessellated together under a winding rule into
// polygons of 2D vertices. Under the non-zero rule the result is the union of all contours,
// so oppositely oriented contours (holes) are cut out and overlapping ones merge; under the
// odd rule a point is inside when it lies inside an odd number of contours, so a contour
// inside another is a hole whatever its orientation and a self-crossing contour splits into
// its lobes. GLU gives triangles; for a larger polygon size, triangles sharing an edge are
// merged greedily while the result stays convex and within the size, so every element is a
// convex polygon in counter-clockwise order.
//
// Output vertices are the input points in the order added, then the points the tessellator
// made at crossings; a position may repeat (callers weld). The adapter owns the vertices and
// elements until it is destroyed or tessellates again. One thread at a time.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class PolygonTessellator {
public:
    // A new tessellator, or null when the library cannot make one. Destroy frees it.
    static PolygonTessellator* Create();
    static void Destroy(PolygonTessellator* tessellator);

    // One closed contour of count points; each point is two floats (x, y) at the start of a
    // record of strideBytes bytes (at least 8). The points are copied. Counts below 1 add
    // nothing.
    void AddContour(const void* points, int32_t strideBytes, int32_t count);

    enum class WindingRule { NonZero, Odd };
    // The index of an unused slot of an element smaller than the polygon size.
    static constexpr int32_t UndefinedIndex = -1;

    // Tessellates every contour added so far into elements of polygonSize index slots (3
    // gives triangles; at most MaxPolygonSize). False when the library reports an error or
    // the size is out of range; the result is then empty. No polygons (empty or degenerate
    // input) is not an error.
    static constexpr int32_t MaxPolygonSize = 32;
    bool Tessellate(WindingRule rule, int32_t polygonSize);
    bool TessellateNonZeroTriangles() { return Tessellate(WindingRule::NonZero, 3); }

    // 2 floats per vertex.
    const float* Vertices() const { return vertices.Data(); }
    int32_t VertexCount() const { return int32_t(vertices.Size() / 2); }
    // PolygonSize() vertex indices per element, unused slots UndefinedIndex.
    const int32_t* Elements() const { return elements.Data(); }
    int32_t ElementCount() const { return int32_t(elements.Size() / uint32_t(polygonSize)); }
    int32_t PolygonSize() const { return polygonSize; }

    // Through Create and Destroy only: a tessellator without its library object does nothing.
    PolygonTessellator();
    ~PolygonTessellator();
    PolygonTessellator(const PolygonTessellator&) = delete;
    PolygonTessellator& operator=(const PolygonTessellator&) = delete;

private:
    struct VertexRecord;

    static void OnBegin(unsigned int type, void* self);
    static void OnEdgeFlag(unsigned char flag, void* self);
    static void OnVertex(void* vertexData, void* self);
    static void OnCombine(const double coordinates[3], void* neighbours[4], const float weights[4],
                          void** vertexOut, void* self);
    static void OnError(unsigned int error, void* self);

    void ClearResult();
    void FreeCombined();

    void* library = nullptr;  // the GLU tessellator object
    DynamicArray<float> contourPoints;    // x, y of every point added
    DynamicArray<int32_t> contourStarts;  // first point of each contour, and the end
    DynamicArray<VertexRecord*> combined;  // made at crossings; freed with the result
    DynamicArray<float> vertices;
    DynamicArray<int32_t> elements;
    int32_t polygonSize = 3;
    bool failed = false;
};
