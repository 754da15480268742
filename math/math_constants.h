#pragma once
// Named tolerances and constants of the maths library, one per role. Every maths operation
// that needs a tolerance uses the constant of its role, so two operations that share a role
// always agree on what "degenerate" means.

namespace Maths {

constexpr float Pi = 3.14159265358979323846f;
constexpr float DegreesToRadians = Pi / 180.0f;

// Components whose absolute value is at most this count as zero; vectors at most this long
// are too short to give a direction (NormalizeRobust, OrthoNormalize, MoveTowards,
// RotateTowards, SlerpVector).
constexpr float VectorEpsilon = 1e-5f;

// OrthoNormalVector builds its perpendicular in the y-z plane when |n.z| is above this
// (1 / sqrt 2: then y and z cannot both be small), otherwise in the x-y plane.
constexpr float OrthoNormalAxisThreshold = 0.70710678f;

// Smallest usable vector length of the look rotations and of FromToRotationSafe.
constexpr float LookRotationEpsilon = 1e-6f;

// How far a squared length may differ from 1 (look rotations), and the smallest usable
// squared length of the half-turn axis of a from-to rotation.
constexpr float SmallEpsilon = 1e-5f;

// Dot products of unit vectors above ParallelThreshold count as the same direction, those
// below OppositeThreshold as opposite directions (from-to rotations).
constexpr float FromToParallelThreshold = 0.999999f;
constexpr float FromToOppositeThreshold = -0.999999f;

// The same roles for RotateTowards and SlerpVector.
constexpr float RotateTowardsParallelThreshold = 0.999999f;
constexpr float RotateTowardsOppositeThreshold = -0.999999f;

// Quaternion dot products above this interpolate linearly (sin θ is too small to divide by).
constexpr float SlerpThreshold = 0.9995f;

// Euler extraction switches to its gimbal form when the middle-axis term (half the sine of
// the middle angle for a unit quaternion) reaches this magnitude: about 88.9 degrees.
constexpr float GimbalThreshold = 0.4999f;

// InvertAffine treats a 3x3 part whose squared determinant is below this as singular.
constexpr float SingularDeterminantTolerance = 1e-25f;

}  // namespace Maths
