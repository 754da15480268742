// Render-texture binding over the device's surface records: surfaces made on demand, the active
// texture found from the bound surface, several targets at once, the sampling mode of the shadow
// format, and re-creation of every live texture.

#include "graphics/render_texture.h"

#include <gtest/gtest.h>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Runs the render-texture code on a recording device. The device is made with the fixture, before
// the engine startup, and destroyed after the startup has stopped, so the engine has a device for
// its whole run.
class RenderTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        // Make produces objects from this class's type record, so the class is registered during
        // startup.
        options.registerClasses = [] { RenderTexture::RegisterClass(); };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        startup.Stop();
        DestroyGraphicsDevice(device);
    }
    // Sets the description alone and makes no surfaces, so a new texture answers false to
    // IsCreated. A depth format of 0 asks for no depth surface.
    RenderTexture* Make(int32_t width, int32_t height, int32_t depthFormat = 2)
    {
        auto* texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        texture->width = width;
        texture->height = height;
        texture->depthFormat = depthFormat;
        return texture;
    }

    EngineTestStartup startup;
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

TEST_F(RenderTextureTest, BindingMakesSurfacesAndTheActiveTextureIsFoundFromTheSurface)
{
    RenderTexture* texture = Make(64, 32);
    EXPECT_FALSE(texture->IsCreated());
    // Binds mip level 1 of a texture that has no surfaces yet; the bind has to make them first.
    RenderTexture::SetActive(texture, 1, -1, 0, 0);
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture->GetColorSurface()->width, 64);
    EXPECT_NE(texture->GetTextureId(), 0u);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    EXPECT_EQ(device->GetActiveRenderTarget().mipLevel, 1);
    // The width recorded is that of the whole surface, 64, not the 32 of mip level 1.
    EXPECT_EQ(device->GetActiveRenderTargetWidth(), 64);

    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The back buffer belongs to no render texture, so the search from the bound surface finds
    // none.
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    RenderSurface* color = nullptr;
    device->GetActiveColorSurface(&color, 0);
    RenderSurface* backBuffer = nullptr;
    device->GetBackBufferColorSurface(&backBuffer);
    EXPECT_EQ(color, backBuffer);

    // No depth format: no depth surface, still usable.
    RenderTexture* flat = Make(8, 8, 0);
    EXPECT_EQ(RenderTexture::EnsureCreated(flat), flat);
    EXPECT_EQ(flat->GetDepthSurface(), nullptr);
    EXPECT_EQ(RenderTexture::EnsureCreated(nullptr), nullptr);
}

TEST_F(RenderTextureTest, SeveralTargetsBindTogether)
{
    RenderTexture* first = Make(16, 16);
    RenderTexture* second = Make(16, 16);
    // The color and depth surfaces are taken from the textures before the bind, so they must exist
    // by then.
    RenderTexture::EnsureCreated(first);
    RenderTexture::EnsureCreated(second);
    RenderSurface* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* textures[2] = {first, second};
    // The index in the array is the target's slot, which is why GetActive(1) gives the second
    // texture; the 3 is the cube face.
    RenderTexture::SetActiveVariant(2, colors, first->GetDepthSurface(), textures, 0, 3, 0, 0);
    EXPECT_EQ(device->GetActiveColorSurfaceCount(), 2);
    EXPECT_EQ(RenderTexture::GetActive(1), second);
    EXPECT_EQ(device->GetActiveRenderTarget().cubeFace, 3);
    // A count outside 0..8 binds nothing.
    RenderTexture::SetActiveVariant(9, colors, nullptr, textures, 0, -1, 0, 0);
    // Still the two surfaces of the earlier bind: the refused call does not unbind them either.
    EXPECT_EQ(device->GetActiveColorSurfaceCount(), 2);
}

// Neither texture has surfaces here, so both setters work on the description alone. The filter
// mode, unlike the sampling mode, is taken for a plain format too.
TEST_F(RenderTextureTest, SamplingModeChangesOnlyForTheShadowFormat)
{
    RenderTexture* shadow = Make(8, 8);
    shadow->colorFormat = RenderTextureShadowFormat;
    RenderTexture* plain = Make(8, 8);
    RenderTexture::SetSamplingMode(shadow, 1);
    RenderTexture::SetSamplingMode(plain, 1);
    EXPECT_EQ(shadow->samplingMode, 1);
    EXPECT_EQ(plain->samplingMode, 0);
    SetRenderTextureFilterMode(plain, 2);
    EXPECT_EQ(plain->filterMode, 2);
}

TEST_F(RenderTextureTest, RecreateAllRemakesOnlyTexturesThatHadSurfaces)
{
    RenderTexture* made = Make(8, 8);
    RenderTexture* never = Make(8, 8);
    RenderTexture::EnsureCreated(made);
    // The texture is bound when everything is remade, so its old surfaces must stop being the
    // active target.
    RenderTexture::SetActive(made, 0, -1, 0, 0);
    RenderTexture::RecreateAll();
    EXPECT_TRUE(made->IsCreated());
    // Remaking goes by existing surfaces; a texture that had none is left for its first use.
    EXPECT_FALSE(never->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the back buffer is made active first";
}

}  // namespace
