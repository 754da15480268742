// The terrain scene (gl_terrain_frame_fixture.h) as a user sees it: one frame through the camera
// step on the OpenGL device draws the painted, lit heightmap patches with the project's terrain
// shaders, near patches with the splat pass and far ones with the base map, and the pyramids of
// the mesh detail layer. The 160 x 120 frame equals its golden image, and four pixels hold the
// colours the shaders give them: a near pixel of the checker on the left, a near green one on
// the right, a far one of the base map and one of a pyramid, tinted by the noise colour. The
// test skips only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/modules/terrain/drawing/gl_terrain_frame_fixture.h"

namespace {

class GLTerrainSceneTest : public GLTerrainFrameTest {
protected:
    // The frame's pixel under a point of the terrain's surface at (x, z), rows from the top.
    const uint8_t* PixelOnTerrain(const GoldenFrame& frame, Camera& camera, float x, float z) const
    {
        const Vector3f world(x, data->heightmap.GetInterpolatedHeight(x / TerrainSize.x, z / TerrainSize.z), z);
        bool ok = false;
        const Vector3f screen = camera.WorldToScreenPoint(world, &ok);
        const int32_t column = int32_t(std::floor(screen.x));
        const int32_t row = FrameHeight - 1 - int32_t(std::floor(screen.y));
        EXPECT_TRUE(ok && column >= 0 && row >= 0 && column < FrameWidth && row < FrameHeight) << x << ", " << z;
        if (!ok || column < 0 || row < 0 || column >= FrameWidth || row >= FrameHeight)
            return nullptr;
        return &frame.pixels[(size_t(row) * FrameWidth + size_t(column)) * 4];
    }
    // The albedo as the terrain shaders light it at (x, z) of the surface.
    ColorRGBAf LitOnTerrain(const ColorRGBAf& albedo, float x, float z) const
    {
        const Vector3f normal = data->heightmap.GetInterpolatedNormal(x / TerrainSize.x, z / TerrainSize.z);
        const float facing = std::max(0.0f, Dot(normal, ToLight()));
        return ColorRGBAf{albedo.r * (Ambient.r + LightColor.r * facing), albedo.g * (Ambient.g + LightColor.g * facing),
                          albedo.b * (Ambient.b + LightColor.b * facing), 1.0f};
    }
    static int32_t ToByte(float value) { return int32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }
    // Within one step of the rasteriser's rounding.
    static void ExpectPixel(const uint8_t* got, const ColorRGBAf& expected, const char* what)
    {
        ASSERT_NE(got, nullptr) << what;
        const int32_t want[3] = {ToByte(expected.r), ToByte(expected.g), ToByte(expected.b)};
        for (int32_t channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int32_t(got[channel]), want[channel], 1) << what << ", channel " << channel;
    }
    static ColorRGBAf FromBytes(const ColorRGBA32& colour)
    {
        return ColorRGBAf{colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f};
    }

    TerrainData* data = nullptr;
};

TEST_F(GLTerrainSceneTest, APaintedLitTerrainWithItsBaseMapAndPyramidsMatchesItsGoldenFrame)
{
    Terrain* terrain = MakeSceneTerrain();
    data = terrain->GetTerrainData();
    Camera* camera = MakeSceneCamera();
    const GoldenFrame frame = RenderFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    ASSERT_EQ(frame.pixels.size(), size_t(FrameWidth) * FrameHeight * 4);

    // Near, at (25, 6): tiled every 8 units, the checker's texel (0, 1), white.
    ExpectPixel(PixelOnTerrain(frame, *camera, 25.0f, 6.0f), LitOnTerrain(FromBytes(White), 25.0f, 6.0f),
                "the checker near on the left");
    ExpectPixel(PixelOnTerrain(frame, *camera, 40.0f, 6.0f), LitOnTerrain(FromBytes(Green), 40.0f, 6.0f),
                "the green layer near on the right");
    // Far, at (14, 58), where the splat pass would paint the checker's texel (1, 0), white: the
    // base map there, whose texels of the left half took the checker's red.
    Texture2D* baseMap = data->splatMaps.GetBaseMap();
    ASSERT_NE(baseMap, nullptr);
    const ColorRGBAf baseTexel = baseMap->GetPixelBilinear(0, 14.0f / TerrainSize.x, 58.0f / TerrainSize.z);
    EXPECT_LT(baseTexel.g, 0.5f) << "the base map differs from the splat there";
    ExpectPixel(PixelOnTerrain(frame, *camera, 14.0f, 58.0f), LitOnTerrain(baseTexel, 14.0f, 58.0f),
                "the base map far on the left");
    // A pyramid's face: white tinted (1, 0.8, 0), lit by the face's own normal, so blue stays 0
    // and green follows red.
    const uint8_t* pyramid = &frame.pixels[(size_t(65) * FrameWidth + 95) * 4];
    EXPECT_EQ(pyramid[2], 0);
    EXPECT_GT(pyramid[0], 60);
    EXPECT_NEAR(float(pyramid[1]), PyramidTint.g * (float(pyramid[0]) + (Ambient.g - Ambient.r) * 255.0f), 1.5f);

    const std::string mismatch = CompareWithGolden("terrain_scene", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
