// Pixel snapping, the channel clamps and gamma encoding, and the surfaces a target binds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "math/color_space.h"
#include "render/effects/viewport_operations.h"
#include "tests/render/render_test_support.h"

namespace {

TEST(RoundRectToPixels, NearEdgesFloorAndFarEdgesTruncate)
{
    struct Case {
        Rectf rect;
        RectInt pixels;
    };
    const Case cases[] = {
        {Rectf(0, 0, 10, 20), RectInt{0, 0, 10, 20}},
        {Rectf(1.4f, 2.6f, 3.0f, 3.0f), RectInt{1, 3, 3, 3}},
        // A negative near edge snaps toward minus infinity, a negative far edge toward zero.
        {Rectf(-2.7f, -2.7f, 1.0f, 1.0f), RectInt{-3, -3, 2, 2}},
        // Near edge just below a boundary, far edge just above one: one wider than 3.
        {Rectf(0.49f, 0, 3.02f, 1), RectInt{0, 0, 4, 1}},
        {Rectf(0.51f, 0, 3.02f, 1), RectInt{1, 0, 3, 1}},
        // Stored data may hold any float: NaN edges give 0, huge ones saturate.
        {Rectf(std::numeric_limits<float>::quiet_NaN(), 0, 1, 1), RectInt{0, 0, 0, 1}},
        {Rectf(-1e30f, 0, 1e30f, 1e10f), RectInt{INT32_MIN, 0, INT32_MAX, INT32_MAX}},
    };
    for (const Case& test : cases) {
        const RectInt pixels = RoundRectToPixels(test.rect);
        EXPECT_EQ(pixels, test.pixels) << test.rect.x << " " << test.rect.y << " " << test.rect.width;
    }
}

TEST(ColourChannels, Clamp01AndLinearToGammaAtTheirEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Clamp01(1.0001f), 1.0f);
    EXPECT_EQ(Clamp01(1e30f), 1.0f);
    EXPECT_EQ(Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(Clamp01(0.25f), 0.25f);
    EXPECT_TRUE(std::isnan(Clamp01(nan)));

    EXPECT_EQ(LinearToGamma(0.0f), 0.0f);
    EXPECT_EQ(LinearToGamma(-0.2f), 0.0f);
    EXPECT_EQ(LinearToGamma(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(LinearToGamma(0.5f), 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f);
    EXPECT_FLOAT_EQ(LinearToGamma(4.0f), std::pow(4.0f, 1.0f / 2.2f));
    EXPECT_TRUE(std::isnan(LinearToGamma(nan)));
}

class TargetSurfacesTest : public RenderTest {
protected:
};

TEST_F(TargetSurfacesTest, TheBackBufferWithoutATextureAndNothingForOneThatCannotBeMade)
{
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    ASSERT_TRUE(GetTargetSurfaces(nullptr, color, depth));
    RenderSurface* backColor = nullptr;
    RenderSurface* backDepth = nullptr;
    device->GetBackBufferColorSurface(&backColor);
    device->GetBackBufferDepthSurface(&backDepth);
    EXPECT_EQ(color, backColor);
    EXPECT_EQ(depth, backDepth);

    // Without a device the texture's surfaces cannot be made.
    RenderTexture* texture = Produce<RenderTexture>();
    RenderSurface* const kept = reinterpret_cast<RenderSurface*>(uintptr_t(0x40));
    color = kept;
    depth = kept;
    SetThreadGraphicsDevice(nullptr);
    const bool made = GetTargetSurfaces(texture, color, depth);
    SetThreadGraphicsDevice(device);
    EXPECT_FALSE(made);
    EXPECT_EQ(color, kept);
    EXPECT_EQ(depth, kept);

    ASSERT_TRUE(GetTargetSurfaces(texture, color, depth));
    EXPECT_EQ(color, texture->GetColorSurface());
    EXPECT_NE(color, nullptr);
}

}  // namespace
