// The splash on the OpenGL device at two fixed fake-clock times: the middle of the first logo
// with the engine-logo line below it over the plain background, and half-way through the
// fade-out over a black frame. The engine logo and the splash shader are those the sample writer
// stores among the built-in resources, loaded from the file as start-up finds them.
// Each 160 x 90 frame equals its golden image under tests/render/golden/. The test skips,
// naming the step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "objects/global_manager_table.h"
#include "render/renderers/sprite.h"
#include "render/splash/splash_frame.h"
#include "render/splash/splash_quad.h"
#include "runtime/project_settings.h"
#include "runtime/splash_screen.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/render_test_support.h"
#include "tests/render/splash/stored_splash_builtins.h"
#include "tests/support/report_capture.h"

namespace {

// Renders the splash through a real OpenGL device and compares the pixels read back with stored
// images. SetUp makes the device, puts it in place of the recording one, opens the built-in
// resources and fills the project settings with one logo; the test then moves the fake clock and
// draws through FrameAt. Engine singletons may exist before the test, so flags record which did
// and TearDown removes only those made here. Objects and resources made for the splash are dropped
// before the device that drew them.
constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 90;
constexpr double Start = 50.0;
// A file-level variable, since the splash takes its clock as a plain function pointer that can
// carry no state.
double fakeNow = Start;
double FakeClock() { return fakeNow; }

class GLSplashFrameTest : public RenderTest {
protected:
    void RegisterTestClasses() override { ProjectSettings::RegisterClass(); }

    void SetUp() override
    {
        // The screen is made before the base set-up and destroyed after the base tear-down, and
        // only when none existed.
        ownsFrameScreen = ScreenManager::Get() == nullptr;
        if (ownsFrameScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        RenderTest::SetUp();
        PrepareOpenGLTestEnvironment();
        // Asked before the device is made, so that ids started during this set-up are told from
        // ids that were there already.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // Skipping returns from SetUp with gl still null. TearDown runs all the same and then
        // passes over its whole OpenGL part.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        // The plain background is the white texture tinted.
        BuiltinTextures::CreateAll();

        settings = Make<ProjectSettings>();
        settings->Reset();
        SetGlobalManager(0, settings);
        ASSERT_NO_FATAL_FAILURE(builtins.Open());
        names = Make<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        builtins.NameSplashShader(*names);
        Shader* shader = FindShaderByName(SplashShaderName);
        ASSERT_NE(shader, nullptr) << "the splash shader is not in the stored built-in resources";
        shader->EnsurePrepared();
        ASSERT_TRUE(shader->IsSupported());

        fakeNow = Start;
        SplashScreen::Reset();
        SplashScreen::SetClock(&FakeClock);
        SplashScreen::SetEngineLogoLookup(&SplashDrawing::FindBuiltinEngineLogo);
        // The logo: 16 x 16, orange framed in white.
        Sprite* logo = MakeSprite(MakeTexture(16, 16, [](int32_t x, int32_t y) {
            // Pixels 0, 1, 14 and 15 on either axis are white, which leaves an orange square of 12
            // x 12 in the middle.
            return x < 2 || x >= 14 || y < 2 || y >= 14 ? ColorRGBA32{255, 255, 255, 255} : ColorRGBA32{240, 120, 30, 255};
        }));
        // The logo shows for 3 seconds, which puts its middle at Start + 1.5 and its end at Start
        // + 3. It is held by instance id, so the sprite must stay alive while frames are drawn.
        settings->splashSettings.logos.push_back(SplashSettings::Logo{ObjectRef{logo->GetInstanceId()}, 3.0f});
        settings->splashSettings.animationMode = 0;
        // Bright enough that the contrast overlay darkens it and the fade shows.
        settings->splashSettings.backgroundColour = ColorRGBAf{0.2f, 0.4f, 0.8f, 1.0f};
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            SplashScreen::Reset();
            SplashScreen::SetClock(nullptr);
            SplashScreen::SetEngineLogoLookup(nullptr);
            // The slots are emptied before the objects in them are destroyed, so no lookup meets a
            // dead manager.
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
            SetGlobalManager(0, nullptr);
            BuiltinTextures::ReleaseAll();
            // Newest first: the sprite goes before the texture it was made from, and the settings
            // go last.
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            builtins.Close();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            if (!hadGlobals)
                GlobalShaderProperties::Destroy();
            if (!hadTables)
                CleanupShaderSystem();
            // Both device accessors let go of gl before it is destroyed; the thread gets the
            // fixture's recording device back.
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            GetGraphicsCaps() = savedCaps;
        }
        RenderTest::TearDown();
        if (ownsFrameScreen)
            ScreenManager::Destroy();
    }

    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        // Kept for TearDown, which destroys these objects while the OpenGL device still exists.
        made.push_back(object);
        return object;
    }
    template <class Pixel>
    Texture2D* MakeTexture(int32_t width, int32_t height, Pixel pixel)
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1));
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        std::vector<ColorRGBA32> pixels(size_t(width * height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels[size_t(y * width + x)] = pixel(x, y);
        texture->SetPixels32(0, pixels.data(), width * height);
        texture->Apply(false, false);
        return texture;
    }
    Sprite* MakeSprite(Texture2D* texture)
    {
        auto* sprite = Make<Sprite>();
        sprite->Initialize(texture, Rectf(0, 0, float(texture->GetDataWidth()), float(texture->GetDataHeight())),
                           Vector2f(0.5f, 0.5f), 100.0f, 0, Sprite::MeshType::Quad, Vector4f(), 0.0f, false, nullptr);
        return sprite;
    }
    GoldenFrame FrameAt(double now, bool clear)
    {
        fakeNow = now;
        SplashDrawing::DrawFrame(clear);
        GoldenFrame frame;
        // The pixels are read straight after drawing, before any PresentFrame, because a back
        // buffer's contents are undefined once it has been presented.
        EXPECT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
        return frame;
    }

    GraphicsDevice* gl = nullptr;
    StoredSplashBuiltins builtins;
    ProjectSettings* settings = nullptr;
    ShaderNameRegistry* names = nullptr;
    std::vector<NativeObject*> made;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsFrameScreen = false;
};

TEST_F(GLSplashFrameTest, MiddleOfTheFirstLogoAndHalfWayThroughTheFadeOutMatchTheirGoldenFrames)
{
    // Captures from the start, so the last check covers reports from both frames.
    ReportCapture reports;
    SplashScreen::Begin();
    const GoldenFrame logo = FrameAt(Start + 1.5, true);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::ShowingLogos);
    EXPECT_EQ(CompareWithGoldenIn(ENGINE_RENDER_GOLDEN_IMAGE_DIR, "splash_logo", logo), "");

    // The update at the logo's end starts the fade-out without drawing; 0.25 seconds later it is
    // half-way.
    fakeNow = Start + 3.0;
    SplashScreen::Update();
    ASSERT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
    gl->BeginFrameRendering();
    // FrameAt does not clear this time, so the black under the half-transparent background has to
    // be put there first.
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 1.0f};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &black, 1.0f, 0);
    const GoldenFrame fade = FrameAt(Start + 3.25, false);
    gl->PresentFrame();
    EXPECT_EQ(CompareWithGoldenIn(ENGINE_RENDER_GOLDEN_IMAGE_DIR, "splash_fade_out", fade), "");
    // Half-way through, the background is half over the black frame.
    const uint8_t* shown = &logo.pixels[(size_t(5) * FrameWidth + 5) * 4];
    // The same background pixel, (5, 5), is taken from both frames; its four bytes begin at (5 *
    // 160 + 5) * 4 = 3220.
    const uint8_t* faded = &fade.pixels[(size_t(5) * FrameWidth + 5) * 4];
    // Over black a half-covered channel keeps half its value. The integer division rounds down,
    // 101 / 2 being 50, so a difference of one is allowed. Alpha is not compared.
    for (int32_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int32_t(faded[channel]), int32_t(shown[channel]) / 2, 1) << "channel " << channel;
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

}  // namespace
