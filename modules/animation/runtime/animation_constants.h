#pragma once
// The named constants of the animation runtime and its nodes, chosen once and used the same
// everywhere.

#include <limits>

namespace AnimationConstants {

// A full weight: an input of this weight replaces instead of blending, and a normalised time
// clamps to it.
inline constexpr float kUnitWeight = 1.0f;
// What a negative looping fraction is raised by, and what a weight is completed to.
inline constexpr float kComplementBase = 1.0f;
// Weights, durations and time steps compare against it: above it a weight counts, equal to
// it a time step has no length.
inline constexpr float kZeroThreshold = 0.0f;
// The period of a clip that never repeats.
inline constexpr float kInfinitePeriod = std::numeric_limits<float>::infinity();
// How far an event range reaches back before its start so that an event right at the start
// of a range fires.
inline constexpr float kEventBoundaryEpsilon = 1.0e-5f;
// What a mirrored state adds to its clips' cycle offsets: half a cycle, so that the mirrored
// motion starts on the other foot.
inline constexpr float kMirrorCycleShift = 0.5f;
// A time that names no moment: below kZeroThreshold, so no valid time compares equal.
inline constexpr float InvalidTime = -1.0f;

static_assert(InvalidTime < kZeroThreshold);

}  // namespace AnimationConstants
