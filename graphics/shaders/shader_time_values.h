#pragma once
// The built-in time vectors that shaders read, set on the device before a camera renders and
// once at start-up: the time in four scales, the sines and cosines of four of its multiples,
// four times wrapped to a period (so shaders that scroll or animate keep float precision in a
// long session), and the frame's delta times with their reciprocals.
//
// Main thread: reads the time manager.

#include <cstdint>

class GraphicsDevice;

// A time below this selects the engine's time since the scene was loaded; the engine's callers
// pass ShaderTimeFromEngine.
constexpr float ShaderTimeOffBelow = 0.001f;
constexpr float ShaderTimeFromEngine = 0.0f;

// The multipliers and ranges of the vectors.
namespace ShaderTimeScale {
constexpr float Slow = 1.0f / 20.0f;
constexpr float Double = 2.0f;
constexpr float Triple = 3.0f;
constexpr float SineEighth = 1.0f / 8.0f;
constexpr float SineQuarter = 1.0f / 4.0f;
constexpr float SineHalf = 1.0f / 2.0f;
constexpr float WrapPeriod = 1000.0f;
constexpr float SmallestDelta = 1.0e-4f;
constexpr float LargestDelta = 1.0f;
}  // namespace ShaderTimeScale

// The built-in vectors written, by the names shaders read them under.
namespace ShaderTimeVector {
constexpr int32_t Time = 0;       // eg_Time: (t / 20, t, 2t, 3t)
constexpr int32_t SinTime = 1;    // eg_SinTime: sin(t / 8, t / 4, t / 2, t)
constexpr int32_t CosTime = 2;    // eg_CosTime: cos of the same
constexpr int32_t DeltaTime = 3;  // eg_DeltaTime: (dt, 1 / dt, smoothed dt, 1 / smoothed dt)
constexpr int32_t Wrapped = 93;  // eg_SceneTime: t, t / 20, 2t and 3t, each modulo the period
}  // namespace ShaderTimeVector

// Writes the vectors for time (the engine's own below ShaderTimeOffBelow) and the time manager's
// delta times (0 without one, then clamped like any other).
void SetShaderTimeValues(GraphicsDevice& device, float time);
// The same on the calling thread's device, or the real one; nothing without a device.
void SetShaderTimeValues(float time);
