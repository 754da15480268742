// The built-in time vectors: a given time in every scale, the engine's time when the time is
// below the threshold (none without a time manager), and delta times clamped so that their
// reciprocals stay finite.

#include "graphics/shaders/shader_time_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"

namespace {

TEST(ShaderTimeValuesTest, TheVectorsFollowTheTimeAndTheDeltasAreClamped)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    const float (*vectors)[4] = device->GetBuiltinValues().vectors;
    struct Case {
        float given;
        float used;
    };
    for (const Case& test : {Case{1500.0f, 1500.0f}, Case{ShaderTimeFromEngine, 0.0f}, Case{-7.0f, 0.0f}}) {
        SetShaderTimeValues(*device, test.given);
        const float t = test.used;
        const float* time = vectors[ShaderTimeVector::Time];
        EXPECT_FLOAT_EQ(time[0], t / 20.0f);
        EXPECT_FLOAT_EQ(time[1], t);
        EXPECT_FLOAT_EQ(time[2], 2.0f * t);
        EXPECT_FLOAT_EQ(time[3], 3.0f * t);
        EXPECT_FLOAT_EQ(vectors[ShaderTimeVector::SinTime][0], std::sin(t / 8.0f));
        EXPECT_FLOAT_EQ(vectors[ShaderTimeVector::SinTime][3], std::sin(t));
        EXPECT_FLOAT_EQ(vectors[ShaderTimeVector::CosTime][2], std::cos(t / 2.0f));
        // Wrapped into the period: 1500 s reads 500, 3000 reads 0, 4500 reads 500.
        const float* wrapped = vectors[ShaderTimeVector::Wrapped];
        EXPECT_FLOAT_EQ(wrapped[0], std::fmod(t, ShaderTimeScale::WrapPeriod));
        EXPECT_FLOAT_EQ(wrapped[3], std::fmod(3.0f * t, ShaderTimeScale::WrapPeriod));
        for (float value : {wrapped[0], wrapped[1], wrapped[2], wrapped[3]})
            EXPECT_LT(value, ShaderTimeScale::WrapPeriod);
        // No time manager: a delta of 0, clamped to the smallest one.
        const float* delta = vectors[ShaderTimeVector::DeltaTime];
        EXPECT_FLOAT_EQ(delta[0], ShaderTimeScale::SmallestDelta);
        EXPECT_FLOAT_EQ(delta[1], 1.0f / ShaderTimeScale::SmallestDelta);
        EXPECT_TRUE(std::isfinite(delta[3]));
    }
    DestroyGraphicsDevice(device);
}

}  // namespace
