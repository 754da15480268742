#pragma once
// The lower-left corner of a captured player frame: the scenes whose camera draws into the
// screen's lower-left pixels compare that corner with the frame their test draws in one process.

#include <cstdint>
#include <cstring>

#include "tests/graphics/golden_image.h"

// The frame's lower-left width x height pixels (rows from the top, as a PNG holds them).
inline GoldenFrame LowerLeft(const GoldenFrame& frame, int32_t width, int32_t height)
{
    GoldenFrame corner;
    corner.width = width;
    corner.height = height;
    corner.pixels.resize(size_t(width) * size_t(height) * 4);
    const int32_t firstRow = frame.height - height;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&corner.pixels[size_t(row) * size_t(width) * 4],
                    &frame.pixels[(size_t(firstRow + row) * size_t(frame.width)) * 4], size_t(width) * 4);
    return corner;
}
