// The environment fill of the flat and gradient ambient modes, the skybox fallback and the
// failed skybox render that leaves the buffer unwritten.

#include "render/lighting/realtime/gi_environment_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "math/color_space.h"

namespace {

constexpr int32_t N = EnvironmentFaceSize;

// The size constant is in bytes, hence the division by 4. The -7 marks floats that no fill has
// written, as no expected colour has that value.
std::vector<float> Buffer() { return std::vector<float>(EnvironmentBufferBytes / 4, -7.0f); }

// The faces lie one after the other, each of N x N texels with four floats.
const float* Face(const std::vector<float>& buffer, int32_t face) { return buffer.data() + face * N * N * 4; }

EnvironmentAmbient Ambient(int32_t mode)
{
    EnvironmentAmbient ambient;
    ambient.mode = mode;
    // Red lies above 1 in the sky and below 0 in the ground, so a mode that clamps can be told
    // from one that does not.
    ambient.sky = {1.5f, 0.5f, 0.25f, 0.75f};
    ambient.equator = {0.2f, 0.2f, 0.2f, 1.0f};
    ambient.ground = {-1.0f, 0.0f, 2.0f, 1.0f};
    return ambient;
}

TEST(GIEnvironmentCaptureTest, FlatKeepsAColourAboveOneAndFillsEveryTexel)
{
    std::vector<float> buffer = Buffer();
    ASSERT_TRUE(FillEnvironment(Ambient(2), N, buffer.data(), nullptr));
    EXPECT_GT(buffer[0], 1.0f);
    EXPECT_FLOAT_EQ(buffer[0], GammaToLinear(1.5f));
    // Alpha is passed through as it is, while the colour goes from gamma to linear.
    EXPECT_FLOAT_EQ(buffer[3], 0.75f);
    const size_t last = buffer.size() - 4;
    EXPECT_FLOAT_EQ(buffer[last + 1], GammaToLinear(0.5f));
}

TEST(GIEnvironmentCaptureTest, GradientPutsSkyUpAndGroundDownClampedToBytes)
{
    std::vector<float> buffer = Buffer();
    ASSERT_TRUE(FillEnvironment(Ambient(1), N, buffer.data(), nullptr));
    const float* up = Face(buffer, 2);
    const float* down = Face(buffer, 3);
    EXPECT_NEAR(up[0], GammaToLinear(1.0f), 1e-5f) << "1.5 clamps to 1";
    // The gradient rounds colours to bytes before the conversion: 0.5 becomes int(128.0) = 128,
    // then 128 / 255, slightly above a half.
    EXPECT_NEAR(up[1], GammaToLinear(float(int32_t(0.5f * 255.0f + 0.5f)) / 255.0f), 1e-5f);
    // The gradient gives alpha 1, although the sky's own alpha is 0.75.
    EXPECT_NEAR(up[3], 1.0f, 1e-5f);
    EXPECT_NEAR(down[0], GammaToLinear(0.0f), 1e-5f) << "-1 clamps to 0";
    EXPECT_NEAR(down[2], GammaToLinear(1.0f), 1e-5f);
    for (int32_t side : {0, 1, 4, 5})
        EXPECT_NEAR(Face(buffer, side)[N * N * 4 - 4], GammaToLinear(float(int32_t(0.2f * 255.0f + 0.5f)) / 255.0f),
                    1e-5f)
            << side;
}

TEST(GIEnvironmentCaptureTest, SkyboxWithoutAMaterialFallsBackToFlatAndAFailedRenderWritesNothing)
{
    std::vector<float> flat = Buffer();
    std::vector<float> fallback = Buffer();
    FillEnvironment(Ambient(2), N, flat.data(), nullptr);
    EnvironmentAmbient skybox = Ambient(0);
    ASSERT_TRUE(FillEnvironment(skybox, N, fallback.data(), nullptr));
    EXPECT_EQ(fallback, flat);

    // The renderer never looks at the material.
    int material = 0;
    // The address only has to be non-null to get past the fallback to flat; reading a material
    // through it would be invalid.
    skybox.skyboxMaterial = reinterpret_cast<Material*>(&material);
    std::vector<float> untouched = Buffer();
    EXPECT_FALSE(FillEnvironment(skybox, N, untouched.data(), [](Material&, int32_t, float*, float) { return false; }));
    EXPECT_EQ(untouched, Buffer());
    EXPECT_FALSE(FillEnvironment(skybox, N, nullptr, nullptr));
}

}  // namespace
