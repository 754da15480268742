#pragma once
// OutlineShapeSet: the outlines of one sprite region in tracing order, with the solid grid
// and the work grid they were traced from. It owns everything it holds.
//
// SpriteOutline::Generate fills a set from pixels; callers with their own outlines fill
// shapes directly and call OutlineShape::SetImageSize. Triangulate turns the shapes into an
// indexed 2D mesh through the polygon tessellator (non-zero winding: holes are cut out,
// overlapping solid outlines merge).

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/polygons/corner_grid.h"
#include "math/polygons/outline_shape.h"
#include "math/vector2.h"

struct OutlineRect {
    float x;
    float y;
    float width;
    float height;
};

class OutlineShapeSet {
public:
    // The largest vertex count 16-bit indices can name.
    static constexpr uint32_t MaxMeshVertexCount = 65536;

    OutlineShapeSet() = default;
    OutlineShapeSet(const OutlineShapeSet&) = delete;
    OutlineShapeSet& operator=(const OutlineShapeSet&) = delete;

    // False when there are no shapes; otherwise rectOut spans every shape's bounds.
    bool Bounds(OutlineRect& rectOut) const;

    // The tolerance an automatic request stands for, from the total enclosed area (solid
    // minus holes): 1 - AutoToleranceScale * totalArea / (sum of point counts - 2 of the solid
    // shapes + 2 per hole), clamped to [0, 1].
    float AutoTolerance(float totalArea) const;

    // The mesh of every shape. With no shapes both outputs keep their contents. Otherwise both
    // are emptied (buffers freed) and filled with welded vertices and 16-bit indices, three per
    // triangle; snapToPixels rounds every coordinate to the nearest corner. A tessellator error
    // or no triangles leaves them empty; so does a mesh with more vertices than 16-bit indices
    // can name, which is reported.
    void Triangulate(DynamicArray<Vector2f>& verticesOut, DynamicArray<uint16_t>& indicesOut, bool snapToPixels) const;

    std::vector<OutlineShape, StlAllocator<OutlineShape, LabelCoreRecords>> shapes;
    CornerGrid solidGrid;
    CornerGrid workGrid;
    // Where the search for the next contour's first corner resumes in the work grid.
    uint32_t workScanFrom = 0;
};
