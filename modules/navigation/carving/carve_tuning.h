#pragma once
// The constants the carving's geometry leaves open (world units unless stated), each named for
// its use; the obstacle outlines' own constants are ObstacleShapeTuning's.

#include "math/vector3.h"

namespace CarveTuning {
// An edge shorter than this in the plane gets the fallback normal instead of its own. The
// fallback is the zero vector: a plane without a direction keeps every point inside, and an
// up direction that sums to nothing falls back to the world up axis.
constexpr float PlaneNormaliseThreshold = 1.0e-6f;
constexpr Vector3f FallbackPlaneNormal{0.0f, 0.0f, 0.0f};
constexpr Vector3f WorldUp{0.0f, 1.0f, 0.0f};
// A capsule's outline: eight directions round its axis (StepAngle apart), on rings widened by
// 1 / cos(HalfStepAngle) so that their octagons enclose the circles; the cap rings sit at
// CapRingFactor of the radius.
constexpr float HalfStepAngle = 0.39269908f;  // pi / 8
constexpr float StepAngle = 0.78539816f;      // pi / 4
constexpr float CapRingFactor = 0.70710678f;
// Outline points closer than the agent radius times this to their neighbours' chord go.
constexpr float OutlineSimplifyFactor = 0.01f;
// The tile builder welds within the tile size times this.
constexpr float BuilderToleranceFactor = 1.0e-4f;
// Surface points of one carve hull closer than this weld, and its outline simplifies by it.
constexpr float CarvingTolerance = 0.01f;
// A volume whose up direction leans further than this from the world up also gets horizontal
// caps at its bounds.
constexpr float TiltLimitAngle = 0.26179939f;  // 15 degrees
// The weld grids' cell edge in weld tolerances: a lookup then scans at most two cells per axis.
constexpr float WeldCellFactor = 2.0f;
// The clipping stores hold this many vertices in place before they grow on the temporary
// allocator.
constexpr int InlineClipVertices = 32;
}  // namespace CarveTuning
