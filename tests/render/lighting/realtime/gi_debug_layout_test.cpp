// The debug texture's screen layout.

#include "render/lighting/realtime/gi_debug_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(GIDebugLayoutTest, ScaleZeroDrawsTheTextureAtItsOwnSizeInsideAOnePixelBorder)
{
    GIDebugRect texture, background;
    LayoutDebugRects({0, 0, 1000, 800}, GIDebugBorder, 0.0f, GIDebugMargin, 64, 32, texture, background);
    EXPECT_EQ(texture.x, 5);
    EXPECT_EQ(texture.y, 5);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 32);
    // The background is the texture's rectangle grown by the border on each side: it starts at 5 -
    // 1 = 4 and measures 64 + 2 by 32 + 2.
    EXPECT_EQ(background.x, 4);
    EXPECT_EQ(background.y, 4);
    EXPECT_EQ(background.width, 66);
    EXPECT_EQ(background.height, 34);
}

TEST(GIDebugLayoutTest, AScaledTextureKeepsItsAspectWithinTheSmallerSide)
{
    // The second case is limited by the screen's height: min(790, 990) = 790. The third is limited
    // by its width: the texture is twice as high as wide, so the height is min(990, 390 x 2) = 780
    // and the width 780 / 2 = 390.
    struct Case {
        int32_t screenWidth, screenHeight, textureWidth, textureHeight;
        float scale;
        int32_t width, height;
    };
    // min(int(790.5 x 0.5), int(int(990.5 x 0.5) x 0.5)) = min(395, 247) = 247; 247 / 0.5 = 494.
    for (const Case& test : {Case{1000, 800, 256, 128, 0.5f, 494, 247}, Case{1000, 800, 128, 128, 1.0f, 790, 790},
                             Case{400, 1000, 100, 200, 1.0f, 390, 780}}) {
        GIDebugRect texture, background;
        LayoutDebugRects({0, 0, test.screenWidth, test.screenHeight}, GIDebugBorder, test.scale, GIDebugMargin,
                         test.textureWidth, test.textureHeight, texture, background);
        EXPECT_EQ(texture.width, test.width) << test.textureWidth << "x" << test.textureHeight;
        EXPECT_EQ(texture.height, test.height) << test.textureWidth << "x" << test.textureHeight;
        EXPECT_EQ(background.width, test.width + 2);
    }
}

}  // namespace
