#pragma once
// The constants the carving's geometry leaves open (world units unless stated), each named for
// its use; the obstacle outlines' own constants are ObstacleShapeTuning's.

#include "math/vector3.h"

namespace CarveTuning {
// An edge shorter than this in the plane gets the fallback normal instead of its own.
constexpr float PlaneNormaliseThreshold = 1.0e-6f;
constexpr Vector3f FallbackPlaneNormal{1.0f, 0.0f, 0.0f};
// The weld grids' cell edge in weld tolerances: a lookup then scans at most two cells per axis.
constexpr float WeldCellFactor = 2.0f;
// The clipping stores hold this many vertices in place before they grow on the temporary
// allocator.
constexpr int InlineClipVertices = 32;
}  // namespace CarveTuning
