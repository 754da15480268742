#pragma once
// Outline: the operations on one closed outline path that tracing, simplification and
// triangulation share.

#include <cstdint>

#include "math/polygons/outline_point.h"

namespace Outline {

// First pass over a traced contour: keeps the points that bound its digitally straight runs
// (SubdivideRun), computes every vertex normal and moves each point by offset along it
// (solid regions grow, holes shrink for a positive offset). Paths under 3 points stay as
// they are.
void FirstPass(OutlinePath& path, float offset);

// Appends to keptOut the indices that stand for the cyclic span from s to t: the points
// farther than half a pixel (in the larger axis) from the chord, recursively, then t.
void SubdivideRun(const OutlinePath& path, uint32_t s, uint32_t t, DynamicArray<uint32_t>& keptOut);

// The unit vertex normal of point index (cyclic neighbours): the mean of the two edge
// normals (e.y, -e.x), or the fallback normal where a vector is too short.
void ComputeNormal(const OutlinePath& path, uint32_t index, float& normalX, float& normalY);

// Drops the points that lie within CollinearEpsilon of the segment between their
// neighbours, then tests the first and the last point across the seam.
void RemoveCollinear(OutlinePath& path);

// Makes to a copy of from's points (to keeps its label); false when memory runs out.
bool CopyPath(const OutlinePath& from, OutlinePath& to);

// Distance from (px, py) to the segment a-b, the projection clamped to the ends.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by);

}  // namespace Outline
