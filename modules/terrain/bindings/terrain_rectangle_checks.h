#pragma once
// The checks every rectangle call of the terrain data makes before it reaches a native buffer.
// A rectangle (x, y, width, height) lies in a grid of columns x rows when neither corner nor
// size is negative and x + width <= columns, y + height <= rows (in 64 bits, so no sum wraps).
// An array given for a rectangle holds exactly width x height (x layers) elements. A layer or
// texture index lies from 0 to its count - 1. Each failure raises the argument exception,
// naming what was asked and the grid, and never returns.
//
// Inside native calls only (they raise).

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

namespace TerrainRectangleChecks {

struct Rectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    uint64_t Area() const { return uint64_t(uint32_t(width)) * uint64_t(uint32_t(height)); }
};

bool Inside(const Rectangle& rectangle, int32_t columns, int32_t rows);

// what names the data ("heights", "detail densities", "alphamaps").
void RaiseUnlessInside(const Rectangle& rectangle, int32_t columns, int32_t rows, const char* what);
// A null array raises the argument-null exception of the parameter.
void RaiseUnlessSized(ScriptArrayPtr array, const Rectangle& rectangle, uint64_t layers, const char* what);
void RaiseUnlessIndex(int32_t index, uint32_t count, const char* what);

}  // namespace TerrainRectangleChecks
