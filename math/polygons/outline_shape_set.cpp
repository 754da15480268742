/*
 * Treats the shapes of one region together: their joint bounds, a tolerance fitted to their area,
 * and a single triangle mesh. Triangulate tidies a copy of each outline, passes it to the
 * tessellator and welds the resulting triangles into indexed vertices. The shapes are read but not
 * changed.
 */
#include "math/polygons/outline_shape_set.h"

#include <cmath>

#include "core/log/report.h"
#include "math/polygons/outline.h"
#include "math/polygons/outline_mesh_weld.h"
#include "platform/tess/polygon_tessellator.h"

bool OutlineShapeSet::Bounds(OutlineRect& rectOut) const
{
    if (shapes.empty())
        return false;
    float minX = shapes[0].minX;
    float minY = shapes[0].minY;
    float maxX = shapes[0].maxX;
    float maxY = shapes[0].maxY;
    for (const OutlineShape& shape : shapes) {
        minX = std::fmin(minX, shape.minX);
        minY = std::fmin(minY, shape.minY);
        maxX = std::fmax(maxX, shape.maxX);
        maxY = std::fmax(maxY, shape.maxY);
    }
    rectOut = {minX, minY, maxX - minX, maxY - minY};
    return true;
}

float OutlineShapeSet::AutoTolerance(float totalArea) const
{
    double sum = 0.0;
    // A solid outline of 12 points adds 10, a hole adds 2. Converting to double before subtracting
    // makes an empty path -2, where unsigned arithmetic would wrap.
    for (const OutlineShape& shape : shapes)
        sum += shape.sign == OutlineConstants::HoleSign ? 2.0 : double(shape.path.Size()) - 2.0;
    if (!(sum > 0.0))
        return 0.0f;  // no budget to weigh the area against: keep every point
    const double tolerance = 1.0 - double(OutlineConstants::AutoToleranceScale) * double(totalArea) / sum;
    return float(tolerance < 0.0 ? 0.0 : (tolerance > 1.0 ? 1.0 : tolerance));
}

void OutlineShapeSet::Triangulate(DynamicArray<Vector2f>& verticesOut, DynamicArray<uint16_t>& indicesOut,
                                  bool snapToPixels) const
{
    if (shapes.empty())
        return;
    verticesOut.ClearAndFree();
    indicesOut.ClearAndFree();

    PolygonTessellator* tessellator = PolygonTessellator::Create();
    if (tessellator == nullptr)
        return;
    for (const OutlineShape& shape : shapes) {
        // RemoveCollinear edits its argument, so it gets a copy. The copy dies with the loop body,
        // so AddContour must have taken the points by the time it returns.
        OutlinePath contour(Label68);
        if (!Outline::CopyPath(shape.path, contour))
            continue;
        Outline::RemoveCollinear(contour);
        if (contour.Size() != 0)
            tessellator->AddContour(contour.Data(), int32_t(sizeof(OutlinePoint)), int32_t(contour.Size()));
    }

    if (tessellator->TessellateNonZeroTriangles() &&
        !OutlineMeshWeld::WeldCorners(tessellator->Vertices(), tessellator->Elements(),
                                      tessellator->ElementCount() * 3, MaxMeshVertexCount, verticesOut, indicesOut)) {
        if (verticesOut.Size() >= MaxMeshVertexCount)
            // 16-bit indices would wrap and name the wrong vertices.
            ReportAt("OutlineShapeSet::Triangulate: the outline mesh needs more than 65536 vertices, more than "
                     "16-bit indices can name; no mesh was made",
                     ReportMode::Error);
        verticesOut.ClearAndFree();
        indicesOut.ClearAndFree();
    }
    // Runs after the welding, so vertices that land on one corner stay separate entries. Halves go
    // up: 2.5 becomes 3, -1.5 becomes -1.
    if (snapToPixels)
        for (Vector2f& vertex : verticesOut)
            vertex = {std::floor(vertex.x + 0.5f), std::floor(vertex.y + 0.5f)};
    // Pairs with Create above; a return added in between would have to destroy the tessellator
    // too.
    PolygonTessellator::Destroy(tessellator);
}
