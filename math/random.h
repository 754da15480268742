#pragma once
// The scalar xorshift128 generator (Marsaglia) over a 16-byte state, seeded by the
// multiplicative recurrence word * 1812433253 + 1. Shared by the scripts' random functions
// and the engine's own users, each passing the state it draws from.
//
// Every function draws a fixed number of steps (listed with each), so two copies of a state
// given the same calls stay equal word for word. Angles, radii and factors are rounded to
// single precision before they are used further.
//
// Not locked: a caller sharing a state between threads serialises the calls itself.

#include <cstdint>

#include "core/base/random_state.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"

// The process-wide state is the same four words; every other user keeps its own.
using RandomState = GlobalRandomState;

namespace Random {

constexpr uint32_t SeedWordMultiplier = 1812433253u;

// x = seed; y, z and w each follow from the word before as word * 1812433253 + 1. Constant
// expressions, so that a table shuffled at compile time draws from the same generator.
constexpr void InitState(RandomState& state, uint32_t seed)
{
    state.x = seed;
    state.y = state.x * SeedWordMultiplier + 1u;
    state.z = state.y * SeedWordMultiplier + 1u;
    state.w = state.z * SeedWordMultiplier + 1u;
}

// One step; answers the new w. Inline with NextFloat: particles and scripts draw in hot loops.
constexpr uint32_t NextUInt(RandomState& state)
{
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}

// One step: the low 23 bits of the new w times 2^-23, so 0 to just below 1 (as the four-lane
// states draw).
inline float NextFloat(RandomState& state)
{
    return static_cast<float>(NextUInt(state) & RandomState4::FloatMantissaMask) * RandomState4::FloatMantissaScale;
}
// One step: t * min + (1 - t) * max for the drawn t, so t = 0 gives max.
float RangeFloat(RandomState& state, float min, float max);
// min plus (or, for max < min, minus) the step's word modulo the bounds' distance, both taken
// unsigned: [min, max) or (max, min]. Equal bounds give min without a step.
int32_t RangeInt(RandomState& state, int32_t min, int32_t max);

// One step.
Vector2f OnUnitCircle(RandomState& state);
// Two steps: the height, then the angle about z.
Vector3f OnUnitSphere(RandomState& state);
// Two steps: a circle point, then the square root of a uniform radius.
Vector2f InsideUnitCircle(RandomState& state);
// Three steps: a sphere point, then the cube root of a uniform radius.
Vector3f InsideUnitSphere(RandomState& state);
// Three steps; uniform over rotations, w never negative.
Quaternionf UniformRotation(RandomState& state);
// Four steps: a point of the four-dimensional cube normalised (the identity when it is nearly
// zero); not uniform over rotations, w never negative.
Quaternionf RotationFromCube(RandomState& state);

}  // namespace Random
