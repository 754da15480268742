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
constexpr double PacingMargin = 0.00005;              // seconds taken off every paced period
// Clock readings between two checks that the clock still moves, in the frame-rate wait.
constexpr int32_t StalledClockReadings = 1000;
}  // namespace TimeConstants
