#pragma once
// The constants the 2D physics components share: the clamp bounds of every setter and
// consistency check, the tolerances below which a change does not rebuild shapes, and the
// defaults of new components. One value per meaning, so that the settings, the rigid body,
// the colliders and the queries clamp and compare alike.

#include <cstdint>

#include "modules/physics2d/engine/physics2d_constants.h"

// The gravity a new world and reset settings start with (metres per second squared).
constexpr float DefaultGravityY2D = -9.81f;

// The largest value any 2D setter keeps (densities, drags, masses, tuning values), and the
// least positive one of the mass and tuning clamps.
constexpr float MaximumValue2D = 1000000.0f;
constexpr float MinimumValue2D = 0.0001f;

// Gravity scales and body coordinates are kept within these magnitudes.
constexpr float GravityScaleLimit2D = 1000000.0f;
constexpr float CoordinateLimit2D = 1000000.0f;

// The smallest size or radius a collider builds with.
constexpr float MinimumSize2D = 0.0001f;

// Changes below these do not rebuild shapes: an offset or size move, a radius change, and a
// change of a collider's matrix relative to its body or of the body's scale.
constexpr float OffsetTolerance2D = 0.00001f;
constexpr float RadiusTolerance2D = 0.00001f;
constexpr float TransformTolerance2D = 0.0001f;

// Axes shorter than this count as length 0 when a capsule is measured.
constexpr float SmallLength2D = 0.00001f;

// Consecutive edge points closer than this are welded into one.
constexpr float EdgeWeldDistance2D = 0.5f * Physics2DLinearSlop;

// The squared angular speed (radians per second) above which a setter wakes a body, and
// the tolerance of "approximately equal" comparisons.
constexpr float WakeAngularSpeedSquared2D = 0.00000001f;
constexpr float ApproximateEquality2D = 0.000001f;

// How far a transform position must move from the last written one to count as a change
// made outside the module.
constexpr float OutsideChangeDistance2D = 0.00001f;

// Materials.
constexpr float DefaultFriction2D = 0.4f;
constexpr float MaterialMaximum2D = 1000000.0f;

// New components.
constexpr float DefaultCircleRadius2D = 0.5f;
constexpr float DefaultEdgeStartX2D = -0.5f;
constexpr float DefaultAngularDrag2D = 0.05f;

// The highest layer number.
constexpr int32_t HighestLayer2D = 31;
constexpr int32_t LayerCount2D = 32;

// Degrees and radians at the component boundary.
constexpr float DegreesToRadians2D = Physics2DPi / 180.0f;
constexpr float RadiansToDegrees2D = 180.0f / Physics2DPi;
