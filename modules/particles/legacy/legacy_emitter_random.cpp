/*
 * Holds two process-wide generator states, one for ellipsoid and one for mesh draws, and turns
 * their steps into uniform numbers, directions and points. Shape functions advance whichever state
 * they are given by a fixed number of draws, so the order of calls decides every result. Reseeding
 * goes through the same accessors as drawing, thread check included.
 */
#include "modules/particles/legacy/legacy_emitter_random.h"

#include <cassert>
#include <cmath>

#include "core/threads/thread_identity.h"

namespace {

constexpr RandomState SeededState(uint32_t seed)
{
    RandomState state{};
    Random::InitState(state, seed);
    return state;
}

// Seeded from the start, so a draw before the first scene activation never meets the
// all-zero state, from which xorshift never leaves.
RandomState ellipsoidState = SeededState(LegacyEmitterRandom::EllipsoidSeed);
RandomState meshState = SeededState(LegacyEmitterRandom::MeshSeed);

// Before the start-up records the main thread (a bare test) every thread passes.
[[maybe_unused]] bool OnMainThread() { return GetMainThreadIdentity() == 0 || CurrentThreadIsMainThread(); }

}  // namespace

namespace LegacyEmitterRandom {

RandomState& Shared()
{
    assert(OnMainThread() && "the legacy emitters' shared random state has no lock: main thread only");
    return ellipsoidState;
}

RandomState& SharedMesh()
{
    assert(OnMainThread() && "the legacy emitters' shared random state has no lock: main thread only");
    return meshState;
}

void Reseed() { Shared() = SeededState(EllipsoidSeed); }

void ReseedMesh() { SharedMesh() = SeededState(MeshSeed); }

double Draw(RandomState& state)
{
    // The mask keeps the low 23 bits, so the largest result is 8388607 / 8388608 and 1.0 never
    // occurs. A masked value of 0x400000 gives 0.5.
    return static_cast<double>(Random::NextUInt(state) & RandomState4::FloatMantissaMask) * RandomScale;
}

Vector3f RandomUnitVector(RandomState& state)
{
    // Named locals fix the order of the two steps; as operands of one expression their order would
    // be unspecified.
    const double r1 = Draw(state);
    const double r2 = Draw(state);
    const double angle = (1.0 - r1) * FullTurn + r1 * RangeBase;
    // Equal steps in height cover equal areas of a sphere, so a uniform z spreads directions
    // evenly. z stays within [-1, 1], which keeps the square root's argument from going negative.
    const double z = 1.0 - 2.0 * r2;
    const double radius = std::sqrt(1.0 - z * z);
    return Vector3f(float(std::cos(angle) * radius), float(std::sin(angle) * radius), float(z));
}

Vector3f RandomInUnitBall(RandomState& state)
{
    const Vector3f unit = RandomUnitVector(state);
    // Volume grows with the cube of the length, so the cube root stops points crowding the centre:
    // a draw of 0.125 gives length 0.5.
    const double length = std::pow(Draw(state), BallExponent);
    return Vector3f(float(unit.x * length), float(unit.y * length), float(unit.z * length));
}

Vector3f RandomInEllipsoid(RandomState& state, const Vector3f& halfAxes, float minRange)
{
    const Vector3f unit = RandomUnitVector(state);
    const double r = Draw(state);
    // The base runs from 1 at r = 0 down towards minRange. With minRange 0.5, k stays between
    // about 0.794 and 1, leaving the inner half of the volume empty.
    const double k = std::pow(r * double(minRange) + (1.0 - r), BallExponent);
    return Vector3f(float(double(halfAxes.x) * unit.x * k), float(double(halfAxes.y) * unit.y * k),
                    float(double(halfAxes.z) * unit.z * k));
}

Vector3f RandomBarycentric(RandomState& state)
{
    double u = Draw(state);
    double v = Draw(state);
    // Folding mirrors the square's far half onto the triangle, which keeps the spread uniform and
    // the third weight from going negative: (0.75, 0.5) becomes (0.25, 0.5), with third weight
    // 0.25.
    if (u + v > 1.0) {
        u = 1.0 - u;
        v = 1.0 - v;
    }
    return Vector3f(float(u), float(v), float(1.0 - u - v));
}

}  // namespace LegacyEmitterRandom
