#pragma once
// OutlineTracer: walks the boundaries of the set corners of a work grid, one closed contour
// per call, and erases each traced region from the work grid by a parity fill, so that the
// holes inside it become set regions of their own and are traced later. The solid grid tells
// solid contours ('+') from holes ('-'); it is only read.
//
// Direction numbers of a step between neighbouring corners, from the signs (sx, sy):
// (-1, +1) 0, (-1, 0) 1, (-1, -1) 2, (0, -1) 3, (+1, -1) 4, (+1, 0) 5, (+1, +1) 6, (0, +1) 7;
// with y downward, increasing numbers turn clockwise on the screen.

#include <cstdint>

#include "math/polygons/corner_grid.h"
#include "math/polygons/outline_point.h"

namespace OutlineTracer {

// The direction number of the step (dx, dy), -1 for no step.
int32_t DirectionNumber(float dx, float dy);

// The next corner of the boundary after cur, coming from prev: the first set neighbour of cur
// inside the grid, trying the directions one after the direction back to prev in increasing
// order. False, with next at (NoValue, NoValue), when no neighbour is set.
bool NextPoint(const CornerGrid& work, const OutlinePoint& prev, const OutlinePoint& cur, OutlinePoint& next);

// Clears the region enclosed by the closed contour points from the work grid (parity fill),
// then the contour's own corners.
void EraseContour(CornerGrid& work, const OutlinePath& points);

// Traces the next contour of the work grid, starting the search for its first corner at bit
// index scanFrom (which it advances; start at 0). Contours under MinContourArea are erased
// and skipped. On true, pointsOut holds the contour oriented by its sign (positive area for
// '+', negative for '-'), signOut the sign and areaOut the absolute area; false when the
// work grid is empty.
bool NextContour(const CornerGrid& solid, CornerGrid& work, uint32_t& scanFrom, OutlinePath& pointsOut,
                 int32_t& signOut, float& areaOut);

}  // namespace OutlineTracer
