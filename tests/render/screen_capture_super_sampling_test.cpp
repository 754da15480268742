// The super-sampled capture's changes and their restore: the tile offsets of a perspective and
// an orthographic camera (a camera without pixels keeps its projection), the anisotropic limits
// and the mip-map biases of mipmapped trilinear textures during the renders, and everything as
// before afterwards.

#include "render/screen_capture_super_sampling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/image_buffer.h"
#include "graphics/texture/texture2d.h"
#include "render/screen_capture.h"
#include "runtime/frame_service_slots.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

// One tile's state as the draw hook saw it. The values are copied during the render because Grab
// has put everything back by the time a test can look, so a change that lasts only for the renders
// shows up nowhere else.
struct TileSeen {
    Matrix4x4f perspective;
    Matrix4x4f orthographic;
    int32_t anisoMinimum;
    int32_t anisoMaximum;
    float trilinearBias;
    float bilinearBias;
};

// DrawDisplay is a plain function pointer without a context argument, so the static RecordTile
// finds the running fixture through current. Each tile the capture renders adds one TileSeen to
// tiles, in render order.
class ScreenCaptureSuperSamplingTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        device->answers.readPixelsPattern = true;
        savedDrawDisplay = GetRenderFrameSlots().DrawDisplay;
        Texture::GetAnisotropicLimits(savedAnisoMinimum, savedAnisoMaximum);
        // Set before the hook goes in, as RecordTile dereferences current without a check.
        current = this;
        GetRenderFrameSlots().DrawDisplay = &RecordTile;
    }
    void TearDown() override
    {
        GetRenderFrameSlots().DrawDisplay = savedDrawDisplay;
        // The limits are static state of Texture, so values left behind here would carry over into
        // the next test.
        Texture::SetAnisotropicLimits(savedAnisoMinimum, savedAnisoMaximum);
        current = nullptr;
        CameraTest::TearDown();
    }
    // Reads the camera and texture pointers without a null check, so a test must fill perspective,
    // orthographic, trilinear and bilinear before it calls Grab.
    static void RecordTile(int32_t)
    {
        ScreenCaptureSuperSamplingTest& test = *current;
        TileSeen seen{};
        seen.perspective = test.perspective->GetProjectionMatrix();
        seen.orthographic = test.orthographic->GetProjectionMatrix();
        Texture::GetAnisotropicLimits(seen.anisoMinimum, seen.anisoMaximum);
        seen.trilinearBias = test.trilinear->GetSettings().mipMapBias;
        seen.bilinearBias = test.bilinear->GetSettings().mipMapBias;
        test.tiles.push_back(seen);
        // The null check keeps it to one texture, made on the first tile rendered with the flag
        // set; later tiles find the pointer filled.
        if (test.makeTextureDuringTheRenders && test.madeDuringTheRenders == nullptr) {
            test.madeDuringTheRenders = test.MakeTexture(TextureSettings::FilterBilinear, false);
            test.madeDuringTheRenders->SetAnisoLevel(12);
        }
    }
    // The anisotropy level of the texture's last settings on the device (0 without any).
    int32_t LastAppliedAniso(const Texture& texture) const
    {
        // The separator is part of the prefix, so id 1 does not match a call for id 12.
        const std::string id = std::to_string(texture.GetTextureId()) + ", ";
        // Newest call first, so the first match holds the settings sent last.
        for (auto call = device->calls.rbegin(); call != device->calls.rend(); ++call) {
            if (call->slot != TextureTest::SlotSetTextureParams || call->arguments.rfind(id, 0) != 0)
                continue;
            // textureId, dimension, filterMode, wrapMode, anisoLevel, ...
            size_t start = 0;
            // Each step moves past one separator: in "7, 2, 1, 0, 12, 0" four steps leave start at
            // the 12, and stoi stops at the comma after it.
            for (int32_t field = 0; field < 4; ++field)
                start = call->arguments.find(", ", start) + 2;
            return std::stoi(call->arguments.substr(start));
        }
        return 0;
    }
    // The bias of 0.25 is deliberately not zero: a capture that reset the bias instead of putting
    // the old value back would fail the comparisons.
    Texture2D* MakeTexture(int32_t filterMode, bool mipmapped)
    {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(8, 8, 4, mipmapped ? Texture2D::CreateMipmapped : 0, 1, mipmapped ? -1 : 1));
        texture->SetFilterMode(filterMode);
        texture->SetMipMapBias(0.25f);
        return texture;
    }

    static inline ScreenCaptureSuperSamplingTest* current = nullptr;
    void (*savedDrawDisplay)(int32_t) = nullptr;
    int32_t savedAnisoMinimum = 0;
    int32_t savedAnisoMaximum = 0;
    Camera* perspective = nullptr;
    Camera* orthographic = nullptr;
    Texture2D* trilinear = nullptr;
    Texture2D* bilinear = nullptr;
    bool makeTextureDuringTheRenders = false;
    Texture2D* madeDuringTheRenders = nullptr;
    std::vector<TileSeen> tiles;
};

TEST_F(ScreenCaptureSuperSamplingTest, OffsetsMoveTheProjectionByAFractionOfAPixelAndNeverDivideByZero)
{
    Matrix4x4f projection;
    Matrix4x4f out;
    // The row index i comes before the column index j: i = 1 drives dy and j = 0 drives dx.
    ASSERT_TRUE(OffsetTileProjection(projection, false, 100.0f, 50.0f, 1, 0, 2, out));
    // dx = (0 / 2 - 0.5) / (0.5 x 100), dy = (1 / 2 - 0.5) / (0.5 x 50).
    EXPECT_FLOAT_EQ(out.data[8], -0.01f);
    EXPECT_FLOAT_EQ(out.data[9], 0.0f);
    // Now i = 0 and j = 1, so dx is 0 and dy is (0 / 2 - 0.5) / (0.5 x 50) = -0.02; taking it away
    // gives 0.02. The orthographic offset lands in elements 12 and 13, the perspective one in 8
    // and 9.
    ASSERT_TRUE(OffsetTileProjection(projection, true, 100.0f, 50.0f, 0, 1, 2, out));
    EXPECT_FLOAT_EQ(out.data[12], 0.0f);
    EXPECT_FLOAT_EQ(out.data[13], 0.02f) << "subtracted for an orthographic camera";
    // Without a width or a height the function returns false and leaves its output alone: the 7
    // put in beforehand has to survive.
    for (const auto& [width, height] : {std::pair<float, float>{0.0f, 50.0f}, {100.0f, 0.0f}}) {
        out.data[8] = 7.0f;
        EXPECT_FALSE(OffsetTileProjection(projection, false, width, height, 0, 0, 2, out));
        EXPECT_EQ(out.data[8], 7.0f);
    }
}

TEST_F(ScreenCaptureSuperSamplingTest, TheRendersSeeTheOffsetsLimitsAndBiasesAndEverythingIsRestoredAfter)
{
    perspective = MakeEntityCamera(0.0f);
    orthographic = MakeEntityCamera(1.0f);
    orthographic->SetOrthographic(true);
    Camera* empty = MakeEntityCamera(2.0f);
    empty->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    trilinear = MakeTexture(TextureSettings::FilterTrilinear, true);
    bilinear = MakeTexture(TextureSettings::FilterBilinear, true);
    // Trilinear but without mips, so the filter mode alone must not be enough to change the bias.
    Texture2D* flat = MakeTexture(TextureSettings::FilterTrilinear, false);
    Texture::SetAnisotropicLimits(2, 8);
    const Rectf viewport = perspective->GetNormalizedViewportRect();
    // Copies taken before the capture: the expected tiles are worked out from them, and the
    // restored matrices are compared with them at the end.
    const Matrix4x4f perspectiveBefore = perspective->GetProjectionMatrix();
    const Matrix4x4f orthographicBefore = orthographic->GetProjectionMatrix();
    const Matrix4x4f emptyBefore = empty->GetProjectionMatrix();
    Rectf pixels;
    // One pixel rectangle serves the expected offsets of both cameras, which holds as long as both
    // keep the same viewport.
    perspective->GetPixelRect(pixels);

    ImageBuffer image;
    ASSERT_TRUE(ScreenCapture::Grab(2, image));
    // Factor 2 renders 2 x 2 tiles. The assert also guards the indexing below.
    ASSERT_EQ(tiles.size(), 4u);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 2; ++j) {
            SCOPED_TRACE(testing::Message() << "tile " << i << " " << j);
            // Tiles are rendered row by row: tile (1, 0) is the third, at index 2.
            const TileSeen& seen = tiles[size_t(i * 2 + j)];
            Matrix4x4f expected;
            ASSERT_TRUE(OffsetTileProjection(perspectiveBefore, false, pixels.width, pixels.height, i, j, 2, expected));
            // Compared byte by byte, without tolerance. Each tile starts from the projection as it
            // was before the capture, so offsets that added up from tile to tile would fail here.
            EXPECT_EQ(std::memcmp(&seen.perspective, &expected, sizeof(expected)), 0);
            ASSERT_TRUE(OffsetTileProjection(orthographicBefore, true, pixels.width, pixels.height, i, j, 2, expected));
            EXPECT_EQ(std::memcmp(&seen.orthographic, &expected, sizeof(expected)), 0);
            EXPECT_EQ(seen.anisoMinimum, 16);
            EXPECT_EQ(seen.anisoMaximum, 16);
            // 0.25 - 1 = -0.75: the offset is added to the texture's own bias and does not replace
            // it.
            EXPECT_FLOAT_EQ(seen.trilinearBias, 0.25f + SuperSampleMipBiasOffset(2));
            EXPECT_FLOAT_EQ(seen.bilinearBias, 0.25f) << "only trilinear textures";
        }
    }
    EXPECT_FLOAT_EQ(SuperSampleMipBiasOffset(2), -1.0f);
    EXPECT_EQ(flat->GetSettings().mipMapBias, 0.25f) << "a texture without mips keeps its bias";

    int32_t minimum = 0;
    int32_t maximum = 0;
    Texture::GetAnisotropicLimits(minimum, maximum);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 8);
    EXPECT_EQ(trilinear->GetSettings().mipMapBias, 0.25f);
    EXPECT_EQ(std::memcmp(&perspective->GetNormalizedViewportRect(), &viewport, sizeof(Rectf)), 0);
    EXPECT_EQ(std::memcmp(&perspective->GetProjectionMatrix(), &perspectiveBefore, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(std::memcmp(&orthographic->GetProjectionMatrix(), &orthographicBefore, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(std::memcmp(&empty->GetProjectionMatrix(), &emptyBefore, sizeof(Matrix4x4f)), 0);
}

// Every texture is set again with the limits put back: those that were there all along, and one
// a render made under the capture's limits, which the capture never saw before.
TEST_F(ScreenCaptureSuperSamplingTest, TheRestoredLimitsReachEveryTextureThoseMadeDuringTheRendersToo)
{
    perspective = MakeEntityCamera(0.0f);
    orthographic = MakeEntityCamera(1.0f);
    trilinear = MakeTexture(TextureSettings::FilterTrilinear, true);
    bilinear = MakeTexture(TextureSettings::FilterBilinear, true);
    // Level 12 stays 12 under the capture's maximum of 16 and is held to 8 by the limits put back.
    trilinear->SetAnisoLevel(12);
    bilinear->SetAnisoLevel(12);
    Texture::SetAnisotropicLimits(2, 8);
    // The round without a new texture has to come first, since madeDuringTheRenders stays set once
    // a render has filled it.
    for (const bool makeOne : {false, true}) {
        SCOPED_TRACE(makeOne ? "a texture made during the renders" : "no object made");
        makeTextureDuringTheRenders = makeOne;
        ImageBuffer image;
        ASSERT_TRUE(ScreenCapture::Grab(2, image));
        EXPECT_EQ(LastAppliedAniso(*trilinear), 8);
        EXPECT_EQ(LastAppliedAniso(*bilinear), 8);
    }
    // Without this check a hook that never made the texture would lead to a null dereference on
    // the next line.
    ASSERT_NE(madeDuringTheRenders, nullptr);
    EXPECT_EQ(LastAppliedAniso(*madeDuringTheRenders), 8) << "made under the capture's maximum of 16";
}

}  // namespace
