#pragma once
// The random state the older emitters draw from, and the shapes they draw with.
//
// LegacyEmitterRandom is one xorshift128 state shared by every ellipsoid emitter of the
// process; list 0 of GlobalCallbacks (a scene activated) reseeds it with 3, so every such
// activation restarts the sequence and the order of emitters within a frame decides what each
// one gets. A second state of the same kind, seeded with 4, belongs to the older mesh emitter,
// whose barycentric draw is here.
//
// Threads: neither state has a lock. The older emitters run on the main thread only, and
// every access to a shared state asserts so.

#include <cstdint>

#include "math/random.h"
#include "math/vector3.h"

namespace LegacyEmitterRandom {

// The 2^-23 factor of a draw: (w & 0x7FFFFF) * RandomScale lies in [0, 1).
constexpr double RandomScale = 1.0 / 8388608.0;
// The two ends of every angle range: a draw r gives (1 - r) * FullTurn + r * RangeBase.
constexpr double FullTurn = 6.283185307179586476925;
constexpr double RangeBase = 0.0;
// A uniform draw raised to this is the radius fraction of a point uniform in a ball.
constexpr double BallExponent = 1.0 / 3.0;

// The seeds of the two shared states.
constexpr uint32_t EllipsoidSeed = 3;
constexpr uint32_t MeshSeed = 4;

// The ellipsoid emitters' state, and the mesh emitter's. Main thread only (asserted).
RandomState& Shared();
RandomState& SharedMesh();
// Each state back to the xorshift128 seeding of its seed.
void Reseed();
void ReseedMesh();

// One step of state: (w & 0x7FFFFF) * RandomScale.
double Draw(RandomState& state);

// Two draws, r1 then r2: the angle φ = (1 - r1) * FullTurn + r1 * RangeBase about z and the
// height z = 1 - 2 * r2; the vector (cos φ ρ, sin φ ρ, z) with ρ = √(1 - z²).
Vector3f RandomUnitVector(RandomState& state);
// Three draws: a unit vector, then its length r^BallExponent.
Vector3f RandomInUnitBall(RandomState& state);
// Three draws: a unit vector u, then r; the point (s ⊙ u) * k with
// k = (r * minRange + (1 - r))^BallExponent, so minRange 1 keeps to the surface and 0 fills
// the whole ellipsoid of half-axes s.
Vector3f RandomInEllipsoid(RandomState& state, const Vector3f& halfAxes, float minRange);

// The weights of a uniform point on a triangle. Two draws, u = r1 then v = r2; a pair past
// the diagonal (u + v > 1) folds back as (1 - u, 1 - v). The result is (u, v, 1 - u - v).
Vector3f RandomBarycentric(RandomState& state);

}  // namespace LegacyEmitterRandom
