#include "graphics/pixel_rect.h"

#include <cstdint>

namespace {

// Truncates toward zero into int32, saturating at its ends; NaN gives 0. A plain cast of a value
// outside the range is undefined, and a rect from stored data may hold any float.
int32_t TruncateToInt32Saturated(double x)
{
    if (!(x == x))
        return 0;
    if (x <= -2147483648.0)
        return INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

int32_t SnapNearEdge(float edge)
{
    const float snapped = static_cast<float>(static_cast<double>(edge) + PixelSnappingOffset);
    if (snapped >= 0.0f)
        return TruncateToInt32Saturated(snapped);
    return TruncateToInt32Saturated(static_cast<double>(snapped) - PixelFloorCorrection);
}

int32_t SnapFarEdge(float nearEdge, float size)
{
    const float edge = nearEdge + size;
    return TruncateToInt32Saturated(static_cast<float>(static_cast<double>(edge) + PixelSnappingOffset));
}

}  // namespace

RectInt RoundRectToPixels(const Rectf& rect)
{
    RectInt out;
    out.x = SnapNearEdge(rect.x);
    out.y = SnapNearEdge(rect.y);
    // In 64 bits: two saturated edges are further apart than int32 holds.
    out.width = TruncateToInt32Saturated(static_cast<double>(int64_t{SnapFarEdge(rect.x, rect.width)} - out.x));
    out.height = TruncateToInt32Saturated(static_cast<double>(int64_t{SnapFarEdge(rect.y, rect.height)} - out.y));
    return out;
}
