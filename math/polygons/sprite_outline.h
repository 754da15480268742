#pragma once
// SpriteOutline::Generate: turns an RGBA8 pixel region into simplified solid and hole
// outlines, appended to an OutlineShapeSet.
//
// Steps: both grids from the alpha channel (with dilation); contours traced one by one
// (holes skipped unless detectHoles; small holes skipped for an automatic tolerance); a first
// pass per contour with outlineOffset; the final simplification of every shape to the
// tolerance (negative: automatic); every point snapped to the nearest corner. Nothing is
// reported; a region without pixels above the threshold gives no shapes.

#include <cstdint>

#include "math/polygons/outline_shape_set.h"

namespace SpriteOutline {

// pixels: width x height RGBA8 pixels, rows top to bottom. Each shape is simplified with
// simplifyMode (OutlineShape::Simplify).
void Generate(OutlineShapeSet& shapeSet, const uint8_t* pixels, int32_t width, int32_t height, float tolerance,
              uint8_t alphaThreshold, bool detectHoles, int32_t dilation, float outlineOffset,
              OutlineSimplifyMode simplifyMode);

}  // namespace SpriteOutline
