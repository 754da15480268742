#pragma once
// Snapping a float rectangle to whole pixels, as the viewports of cameras and render targets
// are set.

#include "graphics/graphics_device_types.h"
#include "math/rect.h"

// Half a pixel snaps an edge to the nearest pixel; the correction just below one turns the
// truncation of a negative near edge into a floor.
inline constexpr double PixelSnappingOffset = 0.5;
inline constexpr double PixelFloorCorrection = 0.99999;

// The near edges snapped to their pixel (toward minus infinity), the far edges snapped and
// truncated toward zero; width and height are the distances between them, so a rectangle
// whose near edge moves by a fraction can change its width by one.
RectInt RoundRectToPixels(const Rectf& rect);
