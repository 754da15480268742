/*
 * Derives the time vectors among a device's built-in values from a single time and the time
 * manager's two deltas. The overload without a device looks one up and does nothing if there is
 * none.
 */
#include "graphics/shaders/shader_time_values.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "runtime/time_manager.h"

namespace {

void Set(float* vector, float x, float y, float z, float w)
{
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    vector[3] = w;
}

}  // namespace

void SetShaderTimeValues(GraphicsDevice& device, float time)
{
    using namespace ShaderTimeScale;
    const TimeManager* manager = TimeManager::Get();
    float t = time;
    // A time below the threshold selects the time since scene load, or 0 without a manager.
    if (t < ShaderTimeOffBelow)
        t = manager != nullptr ? float(manager->GetTimeSinceSceneLoad()) : 0.0f;
    // The clamp also bounds the reciprocal written below, so a zero delta is raised to
    // SmallestDelta before the division.
    const float delta = std::clamp(manager != nullptr ? manager->GetActiveDelta() : 0.0f, SmallestDelta, LargestDelta);
    const float smoothed =
        std::clamp(manager != nullptr ? manager->GetActiveSmoothedDelta() : 0.0f, SmallestDelta, LargestDelta);

    float (*vectors)[4] = device.GetBuiltinValues().vectors;
    Set(vectors[ShaderTimeVector::Time], t * Slow, t, t * Double, t * Triple);
    Set(vectors[ShaderTimeVector::SinTime], std::sin(t * SineEighth), std::sin(t * SineQuarter),
        std::sin(t * SineHalf), std::sin(t));
    Set(vectors[ShaderTimeVector::CosTime], std::cos(t * SineEighth), std::cos(t * SineQuarter),
        std::cos(t * SineHalf), std::cos(t));
    Set(vectors[ShaderTimeVector::DeltaTime], delta, 1.0f / delta, smoothed, 1.0f / smoothed);
    // Each time is scaled before wrapping: with period P, factor 2 and t = 1.5P, this gives 0,
    // while doubling the wrapped 0.5P would give P.
    Set(vectors[ShaderTimeVector::Wrapped], std::fmod(t, WrapPeriod), std::fmod(t * Slow, WrapPeriod),
        std::fmod(t * Double, WrapPeriod), std::fmod(t * Triple, WrapPeriod));
}

void SetShaderTimeValues(float time)
{
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        SetShaderTimeValues(*device, time);
}
