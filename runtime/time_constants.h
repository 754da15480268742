#pragma once
// The time manager's constants: defaults, clamps and tolerances.

#include <cstdint>

namespace TimeConstants {
constexpr float DefaultFixedDelta = 0.02f;            // seconds (50 steps per second)
constexpr float DefaultMaximumDelta = 1.0f / 3.0f;    // seconds
constexpr float DefaultTimeScale = 1.0f;
constexpr float DefaultMaximumParticleDelta = 0.03f;  // seconds
constexpr float DefaultFrameDelta = 0.02f;            // seconds, Reset(true)
constexpr float DefaultFrameRate = 50.0f;             // per second, Reset(true)
constexpr float NominalDelta = 0.02f;                 // seconds
constexpr float MinimumDelta = 0.00001f;              // seconds
constexpr float SmoothingDecay = 0.8f;
constexpr float FallbackRate = 50.0f;                 // per second, for a delta of (almost) 0
constexpr float SmallestPositive = 1.0e-7f;
constexpr float ScaleEpsilon = 1.0e-6f;
constexpr float MinimumTimeScale = 0.0f;
constexpr float MaximumTimeScale = 100.0f;
constexpr float MinimumFixedDelta = 0.0001f;          // seconds
constexpr float MaximumFixedDelta = 10.0f;            // seconds
// A peer's snapshot keeps its frame and fixed times within +-2^32 s, where a double resolves
// far finer than the smallest fixed delta, so that every fixed step moves the fixed time; and
// its fixed time trails the frame time by no more than this many fixed steps (the most a
// local run reaches, 100 times a third of a second in steps of the smallest delta, is about
// 333,000).
constexpr double MaximumSnapshotTime = 4294967296.0;  // seconds
constexpr double MaximumDueFixedSteps = 1000000.0;
constexpr double PacingMargin = 0.00005;              // seconds taken off every paced period
// Clock readings between two checks that the clock still moves, in the frame-rate wait.
constexpr int32_t StalledClockReadings = 1000;
}  // namespace TimeConstants
