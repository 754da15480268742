/*
 * Works in two stages, because an automatic tolerance depends on the net area of the accepted
 * contours, known only once the last is traced. The first loop draws contours from the set's two
 * grids until NextContour answers false and turns each accepted one into a shape. The second loop
 * simplifies and rounds the set's shapes.
 */
#include "math/polygons/sprite_outline.h"

#include <cmath>

#include "math/polygons/outline.h"
#include "math/polygons/outline_tracer.h"

void SpriteOutline::Generate(OutlineShapeSet& shapeSet, const uint8_t* pixels, int32_t width, int32_t height,
                             float tolerance, uint8_t alphaThreshold, bool detectHoles, int32_t dilation,
                             float outlineOffset, OutlineSimplifyMode simplifyMode)
{
    shapeSet.solidGrid.FromAlpha(pixels, width, height, alphaThreshold, dilation);
    shapeSet.workGrid.FromAlpha(pixels, width, height, alphaThreshold, dilation);
    // The scan position lives in the shape set and carries on from one NextContour call to the
    // next, so fresh grids need it back at the start.
    shapeSet.workScanFrom = 0;
    if (shapeSet.workGrid.Width() == 0)
        return;

    // Multiplied as doubles, so a large width times height cannot overflow int32_t.
    const double pixelArea = double(width) * double(height);
    double totalArea = 0.0;
    OutlinePath points(OutlineConstants::Label);
    int32_t sign = 0;
    float area = 0.0f;
    while (OutlineTracer::NextContour(shapeSet.solidGrid, shapeSet.workGrid, shapeSet.workScanFrom, points, sign,
                                      area)) {
        const bool hole = sign == OutlineConstants::HoleSign;
        if (hole && !detectHoles)
            continue;
        // This runs before the area sum and before the tolerance is replaced, so a skipped hole
        // does not count and negative still means automatic.
        if (hole && double(area) < pixelArea * double(OutlineConstants::SmallHoleFraction) && tolerance < 0.0f)
            continue;
        // Holes subtract: an outline of area 100 with a hole of 20 gives 80.
        totalArea += hole ? -double(area) : double(area);

        OutlineShape& shape = shapeSet.shapes.emplace_back();
        shape.path = static_cast<OutlinePath&&>(points);
        // The path was moved into the shape, so the next contour gets a fresh one with the same
        // label.
        points = OutlinePath(OutlineConstants::Label);
        Outline::FirstPass(shape.path, outlineOffset);
        shape.imageWidth = width;
        shape.imageHeight = height;
        shape.sign = sign;
        shape.area = area;
        shape.ComputeBounds();
        // Copied after the first pass and before Simplify, so basePath keeps the unsimplified
        // points.
        Outline::CopyPath(shape.path, shape.basePath);
    }

    if (tolerance < 0.0f)
        tolerance = shapeSet.AutoTolerance(float(totalArea));
    for (OutlineShape& shape : shapeSet.shapes) {
        shape.Simplify(tolerance, simplifyMode);
        for (OutlinePoint& point : shape.path) {
            // Halves round up: 2.5 becomes 3 and -2.5 becomes -2.
            point.x = std::floor(point.x + 0.5f);
            point.y = std::floor(point.y + 0.5f);
        }
    }
}
