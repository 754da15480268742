#pragma once
// Markers and tolerances of the keyframe curves (scalar, vector and quaternion), one per
// role. Times are in the curve's time unit, slopes in value per time unit.

#include <limits>

namespace Maths {

// S, the step marker: a key whose out-slope, or a following key whose in-slope, equals it
// makes the segment between them constant at the left key's value. Stored curves carry
// stepped slopes as positive infinity, which also compares greater than every evaluation
// time: an invalidated cache starts at it, and an empty curve's range is (S, -S).
inline constexpr float CurveStepSlope = std::numeric_limits<float>::infinity();

// M: how far before the evaluated time the cached constant segment before the first key
// starts, so that a playback running backwards there keeps hitting the cache.
inline constexpr float CurvePreClampMargin = 1.0f;

// Segments shorter than this are built into a cache as if they were this long (keys at equal
// times, or a segment of one key).
inline constexpr float CurveMinimumSegmentSpan = 1e-6f;

// E: a moved key within this of a neighbour keeps its old time; slopes over a time span no
// longer than this count as 0 when tangents are smoothed.
inline constexpr float CurveKeyTolerance = 1e-5f;

// E3: range extraction treats a bound within this of a key as that key, and refuses a range
// no longer than this.
inline constexpr float CurveRangeTolerance = 1e-4f;

// E4: assembling a multi-component curve from scalar curves treats key times within this as
// one time.
inline constexpr float CurveAssemblyTolerance = 1e-5f;

// A key made on a segment no longer than this gets CurveDegenerateSlope instead of the
// derivative divided by the span.
inline constexpr float CurveKeyAtTimeSpanLimit = 1e-6f;
inline constexpr float CurveDegenerateSlope = 0.0f;

}  // namespace Maths
