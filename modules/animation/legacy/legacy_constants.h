#pragma once
// The constants of legacy playback: states, the playback operations and the blending share
// them, so that a started state's target weight, its default speed and the weight the
// blending normalises to are one number.

#include <cstdint>
#include <limits>

#include "modules/animation/binding/bound_property.h"

namespace LegacyAnimation {

// W: full weight, the target a started state fades to, and the default speed.
inline constexpr float FullWeight = 1.0f;
// The stop time of a state that never ends in its direction of travel.
inline constexpr float Infinite = std::numeric_limits<float>::infinity();
// Fades no longer than this (seconds) go at once, at InstantFadeFactor per unit of weight.
inline constexpr float MinimumFadeLength = 1e-5f;
inline constexpr float InstantFadeFactor = 1e5f;
// E: weights (and fade targets) within this are equal; a state below it does not count.
inline constexpr float WeightEpsilon = 1e-5f;
// A fade speed within WeightEpsilon of ZeroFadeSpeed would never reach its target: it is
// replaced by the instant speed, which reaches it in the next update.
inline constexpr float ZeroFadeSpeed = 0.0f;
inline constexpr float StalledFadeSpeed = InstantFadeFactor;
// The weight a state that stopped itself is sampled with once more at its end pose.
inline constexpr float FinalSampleWeight = FullWeight;
// L_cf: a cross-fade no longer than this starts at once; the upper boolean threshold of the
// bound properties.
inline constexpr float MinimumCrossFadeLength = BoundProperties::BooleanUpperThreshold;
// N: the remaining play time of a queue walk that has not been computed yet.
inline constexpr float RemainingNotComputed = -1.0f;
// U: the unit of the weight computation (double precision).
inline constexpr double WeightUnit = 1.0;
// Rotations whose blended length is below this become the identity.
inline constexpr float RotationLengthEpsilon = 1e-5f;
// The flip of a quaternion in the opposite hemisphere of the running sum.
inline constexpr float NegativeUnit = -1.0f;
// Euler curves hold degrees; the conversion takes radians.
inline constexpr float EulerCurveFactor = 0.017453292519943295f;
// The rotation order of Euler curves (z, then x, then y).
inline constexpr int32_t EulerCurveRotationOrder = 4;
// The most states the masked blend tracks.
inline constexpr uint32_t MaximumTrackedStates = 32;
// The suffix of a queued clone's name.
inline constexpr const char* CloneSuffix = " - Queued Clone";

}  // namespace LegacyAnimation
