// Grab textures on the recording device: a named property is copied once a frame and a default
// grab every time (the texture it replaces goes back to the pool), an active render target gives
// the grab its size and an origin of (0, 0), the caches copy on Apply, grab passes copy and
// publish, and the frame's textures all go back to the pool at the end.

#include "graphics/shaders/grab_textures.h"

#include <gtest/gtest.h>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "tests/support/engine_test_startup.h"

namespace {

class GrabTexturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.registerClasses = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
        };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        RenderTexturePool::CreateGlobal();
        hadShaderSystem = ShaderNameTable::Exists();
        if (!hadShaderSystem)
            InitShaderSystem();
        SetThreadGraphicsDevice(device);
        SetGrabViewSource([](GrabView& out) {
            out.pixelRect = RectInt{8, 4, 64, 32};
            return true;
        });
    }
    void TearDown() override
    {
        ReleaseGrabTextures();
        SetGrabViewSource(nullptr);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        SetThreadGraphicsDevice(nullptr);
        if (!hadShaderSystem)
            CleanupShaderSystem();
        startup.Stop();
        DestroyGraphicsDevice(device);
    }
    // The rectangles of the screen copies logged from index from on.
    std::vector<std::string> Copies(size_t from) const
    {
        std::vector<std::string> copies;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (device->calls[index].slot == 158)
                copies.push_back(device->calls[index].arguments);
        return copies;
    }
    uint32_t GlobalTextureId(ShaderPropertyId property) const
    {
        const PropertySheet* sheets[1] = {&globals.sheet};
        return PropertyLookup(sheets, 1, nullptr).FindTexture(property, 2).binding.textureId;
    }

    EngineTestStartup startup;
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    GlobalShaderProperties globals;
    bool hadShaderSystem = false;
};

TEST_F(GrabTexturesTest, ANamedPropertyIsCopiedOnceAFrameAndTheDefaultEveryTime)
{
    const ShaderPropertyId named = ShaderPropertyNameToID("_Behind");
    const size_t from = device->calls.size();
    GrabIntoGlobalTexture(named, &globals);
    GrabIntoGlobalTexture(named, &globals);
    ASSERT_EQ(Copies(from).size(), 1u);
    EXPECT_EQ(GetGrabTextureCount(), 1u);
    const uint32_t namedId = GlobalTextureId(named);
    EXPECT_NE(namedId, 0u);
    // The camera's rectangle, copied into the texture's origin; the texture has its size.
    EXPECT_NE(Copies(from)[0].find(", 64, 32, {8 4 64 32}"), std::string::npos) << Copies(from)[0];

    GrabIntoGlobalTexture(NoShaderPropertyId, &globals);
    GrabIntoGlobalTexture(NoShaderPropertyId, &globals);
    EXPECT_EQ(Copies(from).size(), 3u);
    // The first default texture went back before the second was asked for: one named, one shared.
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 2u);
    EXPECT_NE(GlobalTextureId(GetDefaultGrabProperty()), 0u);

    ReleaseGrabTextures();
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 0u);
    EXPECT_EQ(GetGrabTextureCount(), 0u);
    // The next frame copies the named property again.
    GrabIntoGlobalTexture(named, &globals);
    EXPECT_EQ(Copies(from).size(), 4u);
}

TEST_F(GrabTexturesTest, AnActiveTargetGivesItsSizeFromTheOriginAndNoCameraGrabsNothing)
{
    auto* target =
        static_cast<RenderTexture*>(ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    target->width = 40;
    target->height = 20;
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    const size_t from = device->calls.size();
    GrabIntoGlobalTexture(NoShaderPropertyId, &globals);
    ASSERT_EQ(Copies(from).size(), 1u);
    EXPECT_NE(Copies(from)[0].find(", 40, 20, {0 0 40 20}"), std::string::npos) << Copies(from)[0];
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    NativeObject::Destroy(target);

    SetGrabViewSource([](GrabView&) { return false; });
    GrabIntoGlobalTexture(NoShaderPropertyId, &globals);
    EXPECT_EQ(Copies(from).size(), 1u);
}

TEST_F(GrabTexturesTest, CachesCopyOnApplyAndGrabPassesCopyAndPublish)
{
    GrabTextureCache cache;
    const ShaderPropertyId named = ShaderPropertyNameToID("_Cached");
    GrabView view;
    view.pixelRect = RectInt{0, 0, 16, 16};
    const size_t from = device->calls.size();
    ASSERT_TRUE(cache.Prepare(named, view, &globals));
    ASSERT_TRUE(cache.Prepare(NoShaderPropertyId, view, &globals));
    EXPECT_TRUE(Copies(from).empty());  // preparing copies nothing
    EXPECT_NE(GlobalTextureId(named), 0u);
    cache.Apply(named, &globals);
    cache.Apply(named, &globals);
    cache.Apply(NoShaderPropertyId, &globals);
    cache.Apply(NoShaderPropertyId, &globals);
    EXPECT_EQ(Copies(from).size(), 3u);
    cache.Apply(ShaderPropertyNameToID("_NeverPrepared"), &globals);
    EXPECT_EQ(Copies(from).size(), 3u);

    // A grab pass without a cache grabs into the globals; with one, it applies the cache.
    auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindGrab);
    pass->grabProperty = ShaderPropertyNameToID("_PassGrab");
    const size_t second = device->calls.size();
    EXPECT_FALSE(ShaderParameters::BindPass(*device, *pass, 0, nullptr, &globals, nullptr, nullptr, nullptr));
    EXPECT_EQ(Copies(second).size(), 1u);
    EXPECT_NE(GlobalTextureId(pass->grabProperty), 0u);
    pass->grabProperty = named;
    ShaderParameters::BindPass(*device, *pass, 0, nullptr, &globals, nullptr, nullptr, nullptr, &cache);
    EXPECT_EQ(Copies(second).size(), 1u);  // the cache copied this frame already
    pass->Release();
}

}  // namespace
