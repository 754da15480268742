// The splash drawn on the recording device with a fake clock: one quad through the splash
// material, and the frames of each state (clear, background, logos, the engine-logo line, the
// fade-out), with what leaves slots blank or skips the drawing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "render/renderers/sprite.h"
#include "render/splash/splash_frame.h"
#include "render/splash/splash_quad.h"
#include "runtime/builtin_resources.h"
#include "runtime/frame_service_slots.h"
#include "runtime/input_axis.h"
#include "runtime/project_settings.h"
#include "runtime/splash_screen.h"
#include "tests/render/pipeline/forward_pass_fixture.h"
#include "tests/render/splash/stored_splash_builtins.h"
#include "tests/support/report_capture.h"
#include "tools/splash_builtin_images.h"

namespace {

// Runs the splash on a clock the tests set and judges its frames by the calls the device logged.
// FrameAt sets the time, draws and returns where the frame's calls begin; ImmediateCalls, Quads
// and QuadColours then filter the log from that index. Drawing a frame also advances the static
// splash state, so a test has to go through its times in order after Begin, and SetUp and TearDown
// reset that state. The derived fixture at the end looks up the engine logo in the stored built-in
// resources instead.
constexpr int32_t Rgba32Format = 4;
constexpr double Start = 100.0;
// File-level because SetClock takes a plain function. Tests that start the splash again set it
// back to Start first.
double fakeNow = Start;
double FakeClock() { return fakeNow; }

// 0 stands for no engine logo: the lookup then answers false and leaves its output untouched.
// SetUp stores the test sprite's id here.
int32_t engineLogoId = 0;
bool FindTestEngineLogo(EngineLogoInfo& out)
{
    if (engineLogoId == 0)
        return false;
    out.spriteInstanceId = engineLogoId;
    // Width over height of the 256 x 64 sprite made in SetUp.
    out.aspect = 4.0f;
    return true;
}

// Stands in for a VR layer with an active device that asks for the splash to be skipped. The other
// overrides only fill the interface; the matrix getters leave their outputs as they were.
class SkippingVr final : public VrManager {
public:
    bool IsDeviceActive() const override { return true; }
    bool ShouldRenderStereo() override { return true; }
    int32_t GetEyeTextureWidth() const override { return 0; }
    int32_t GetEyeTextureHeight() const override { return 0; }
    void RegisterCamera(Camera&) override {}
    void UnregisterCamera(Camera&) override {}
    bool ShouldSkipSplashScreen() const override { return true; }
    void GetEyeViewMatrix(Matrix4x4f&, Camera&, int32_t) override {}
    void GetEyeProjectionMatrix(Matrix4x4f&, Camera&, int32_t) override {}
    void GetCombinedCullingMatrices(Camera&, Matrix4x4f&, Matrix4x4f&, float&) override {}
    float GetAspect(const Rectf&, int32_t, int32_t) override { return 1.0f; }
};

class SplashDrawingTest : public ForwardPassFixture {
protected:
    void RegisterTestClasses() override { ProjectSettings::RegisterClass(); }

    void SetUp() override
    {
        ForwardPassFixture::SetUp();
        settings = Produce<ProjectSettings>();
        settings->Reset();
        SetGlobalManager(0, settings);
        // Asked before Create, because afterwards a screen exists in any case; TearDown destroys
        // it only when there was none. The 800 x 600 size decides the quad corners and the
        // cropping expected in the background test.
        ownsScreen = ScreenManager::Get() == nullptr;
        ScreenManager::Create(800, 600);
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        fakeNow = Start;
        SplashScreen::Reset();
        SplashScreen::SetClock(&FakeClock);
        SplashScreen::SetEngineLogoLookup(&FindTestEngineLogo);
        engineLogo = MakeSprite(MakeTexture(256, 64), Rectf(0, 0, 256, 64));
        // From here FindTestEngineLogo succeeds; a test sets the id to 0 to take the logo away.
        engineLogoId = engineLogo->GetInstanceId();
    }
    void TearDown() override
    {
        SetVrManager(nullptr);
        SplashScreen::Reset();
        SplashScreen::SetClock(nullptr);
        SplashScreen::SetEngineLogoLookup(nullptr);
        engineLogoId = 0;
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        SetGlobalManager(0, nullptr);
        if (ownsScreen)
            ScreenManager::Destroy();
        ForwardPassFixture::TearDown();
    }

    SplashSettings& Splash() { return settings->splashSettings; }

    // Makes a shader and registers it under the splash name. SetUp leaves this to the tests,
    // because a frame without the shader is a case of its own. The texture property is declared so
    // that the default sheet has an entry for it, the one MaterialTextureId later looks for in the
    // material's block.
    Shader* AddSplashShader()
    {
        Shader* shader = Produce<Shader>();
        shader->SetName(SplashShaderName);
        ShaderRuntime* runtime = MakeRuntime({0});
        ShaderPropertyDeclaration texture;
        texture.name = SplashTextureName;
        texture.type = ShaderPropertyType::Texture;
        runtime->defaultProperties = BuildDefaultPropertySheet({texture});
        shader->SetRuntime(runtime);
        names->Add(shader->GetInstanceId(), SplashShaderName);
        return shader;
    }
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, Rgba32Format, 0, 1, 1));
        return texture;
    }
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect)
    {
        Sprite* sprite = Produce<Sprite>();
        sprite->Initialize(texture, rect, Vector2f(0.5f, 0.5f), 100.0f, 0, Sprite::MeshType::Quad, Vector4f(), 0.0f,
                           false, nullptr);
        return sprite;
    }
    void AddLogo(const NativeObject* sprite, float duration)
    {
        // A null sprite becomes instance id 0, a logo slot that names nothing but still takes its
        // duration.
        Splash().logos.push_back(SplashSettings::Logo{ObjectRef{sprite != nullptr ? sprite->GetInstanceId() : 0}, duration});
    }

    // The immediate-mode calls logged from index from on, as "Name(arguments)".
    std::vector<std::string> ImmediateCalls(size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t index = from; index < device->calls.size(); ++index) {
            const RecordingGraphicsDevice::Call& call = device->calls[index];
            if (std::string(call.name).rfind("Immediate", 0) == 0)
                out.push_back(std::string(call.name) + "(" + call.arguments + ")");
        }
        return out;
    }
    size_t Quads(size_t from = 0) const
    {
        size_t count = 0;
        for (const std::string& call : ImmediateCalls(from))
            count += call.rfind("ImmediateBegin", 0) == 0 ? 1 : 0;
        return count;
    }
    // The colours of the quads drawn from index from on, as logged.
    std::vector<std::string> QuadColours(size_t from = 0) const
    {
        std::vector<std::string> out;
        // A quad sets its colour once, for all four corners, so entry n belongs to the nth quad
        // drawn, counted from 0.
        for (const std::string& call : ImmediateCalls(from))
            if (call.rfind("ImmediateColor", 0) == 0)
                out.push_back(call);
        return out;
    }
    // The texture the material's block holds for the splash texture property (0 for none).
    static uint32_t MaterialTextureId(Material& material)
    {
        // Peeking may give no block, and Find gives a negative position for a property the sheet
        // lacks; both end as 0.
        const MaterialSharedData* block = material.PeekSharedData();
        const int32_t position =
            block != nullptr ? block->sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID(SplashTextureName)) : -1;
        return position >= 0 ? uint32_t(block->sheet.GetTextureAt(position).textureId) : 0u;
    }
    static bool Same(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.data, b.data, sizeof(a.data)) == 0; }
    static std::string Colour(float r, float g, float b, float a)
    {
        char text[96];
        // The text has to match the device's log character for character. %g prints six
        // significant digits, so 1/6 appears as 0.166667 and smaller rounding differences vanish.
        std::snprintf(text, sizeof(text), "ImmediateColor(%g, %g, %g, %g)", double(r), double(g), double(b), double(a));
        return text;
    }
    // Draws one frame at the time; the index of the first call it logged.
    size_t FrameAt(double now, bool clear = false)
    {
        fakeNow = now;
        const size_t from = device->calls.size();
        SplashDrawing::DrawFrame(clear);
        return from;
    }

    ProjectSettings* settings = nullptr;
    ShaderNameRegistry* names = nullptr;
    Sprite* engineLogo = nullptr;
    bool ownsScreen = false;
};

}  // namespace

TEST_F(SplashDrawingTest, OneQuadDrawsThroughTheSplashMaterialMadeOnce)
{
    Shader* shader = AddSplashShader();
    Texture2D* texture = MakeTexture(8, 8);
    const size_t from = device->calls.size();
    SplashDrawing::DrawTexturedQuad(Rectf(10, 20, 100, 50), Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0.0f, texture,
                                    ColorRGBAf(1, 1, 1, 1));

    Material* material = SplashDrawing::GetSplashMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    EXPECT_EQ(MaterialTextureId(*material), texture->GetTextureId());
    const std::vector<std::string> calls = ImmediateCalls(from);
    // One begin, one colour, four pairs of texture coordinate and vertex, one end: 1 + 1 + 8 + 1 =
    // 11.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0].rfind("ImmediateBegin(2, ", 0), 0u) << calls[0];
    const std::vector<std::string> rest(calls.begin() + 1, calls.end());
    // White comes out as 0.5 in every channel since the colour is halved. The corners run (10,
    // 20), (10, 70), (110, 70), (110, 20), from x 10 and width 100, y 20 and height 50; the UV
    // rect gives 0.25 to 0.75 in x and 0.5 to 0.75 in y, in step with them.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "ImmediateColor(0.5, 0.5, 0.5, 0.5)", "ImmediateTexCoordAll(0.25, 0.5, 0)", "ImmediateVertex(10, 20, 0)",
                        "ImmediateTexCoordAll(0.25, 0.75, 0)", "ImmediateVertex(10, 70, 0)",
                        "ImmediateTexCoordAll(0.75, 0.75, 0)", "ImmediateVertex(110, 70, 0)",
                        "ImmediateTexCoordAll(0.75, 0.5, 0)", "ImmediateVertex(110, 20, 0)", "ImmediateEnd()"}));
    // The pass is bound before the quad begins.
    size_t begin = from;
    while (std::string(device->calls[begin].name) != "ImmediateBegin")
        ++begin;
    EXPECT_GT(begin, from);

    // The second quad takes the same material and the new texture.
    Texture2D* other = MakeTexture(4, 4);
    SplashDrawing::DrawTexturedQuad(Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), 0.5f, other, ColorRGBAf(1, 0, 0, 1));
    // The material is kept between quads; a draw puts its own texture into it, so the first
    // texture is no longer there.
    EXPECT_EQ(SplashDrawing::GetSplashMaterial(), material);
    EXPECT_EQ(MaterialTextureId(*material), other->GetTextureId());
}

TEST_F(SplashDrawingTest, SpriteUvRectIsTheRectOverTheTextureSize)
{
    Rectf uv;
    // 50 / 200 and 25 / 100 give the corner, 100 / 200 and 50 / 100 the size. These quotients are
    // exact in floats, so plain equality holds.
    ASSERT_TRUE(SplashDrawing::SpriteUvRect(*MakeSprite(MakeTexture(200, 100), Rectf(50, 25, 100, 50)), uv));
    EXPECT_EQ(uv.x, 0.25f);
    EXPECT_EQ(uv.y, 0.25f);
    EXPECT_EQ(uv.width, 0.5f);
    EXPECT_EQ(uv.height, 0.5f);
    EXPECT_FALSE(SplashDrawing::SpriteUvRect(*MakeSprite(nullptr, Rectf(0, 0, 10, 10)), uv));
}

TEST_F(SplashDrawingTest, FrameClearsWhenAskedAndDrawsInsideSavedMatrices)
{
    AddSplashShader();
    AddLogo(MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 64)), 3.0f);
    Matrix4x4f world;
    // A matrix other than the identity, so that a frame that merely reset the matrices would be
    // noticed.
    world.SetTranslate(Vector3f(1, 2, 3));
    device->SetWorldMatrix(world);
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();
    SplashScreen::Begin();

    const size_t from = FrameAt(Start + 1.5, true);
    size_t clear = from;
    while (clear < device->calls.size() && std::string(device->calls[clear].name) != "Clear")
        ++clear;
    ASSERT_LT(clear, device->calls.size());
    const RecordingGraphicsDevice::Call& call = device->calls[clear];
    EXPECT_EQ(call.arguments.rfind("7, ", 0), 0u) << call.arguments;
    // The last two arguments are depth 1 and stencil 0, six characters with their separators.
    EXPECT_EQ(call.arguments.substr(call.arguments.size() - 6), ", 1, 0") << call.arguments;
    EXPECT_EQ(call.pointers[0], &Splash().backgroundColour);
    EXPECT_EQ(Quads(from), 3u) << "the background, the logo and the engine-logo line";
    // Equal counts mean that no quad was begun between the frame's start and the clear.
    EXPECT_EQ(Quads(from), Quads(clear)) << "the clear comes first";
    EXPECT_TRUE(Same(device->GetWorldMatrix(), world));
    EXPECT_TRUE(Same(device->GetViewMatrix(), view));
    EXPECT_TRUE(Same(device->GetProjectionMatrix(), projection));

    const size_t second = FrameAt(Start + 1.5, false);
    EXPECT_EQ(device->CountOf(7), 1u) << "no clear without it";
    EXPECT_EQ(Quads(second), 3u);
}

TEST_F(SplashDrawingTest, WhatEachMomentDraws)
{
    AddSplashShader();
    Sprite* logo = MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 64));
    const ColorRGBAf background = Splash().backgroundColour;
    const float half = float(SplashScreen::SplashHalf);
    const std::string plain = Colour(background.r * half, background.g * half, background.b * half, background.a * half);
    struct Case {
        const char* what;
        std::vector<int32_t> logos;  // 0 a drawable logo, 1 the engine logo
        uint8_t showEngineLogo;
        double now;
        size_t quads;
    };
    // The count includes the background. A logo in the middle of its time gives background, logo
    // and line, 3 quads. An empty list gives the background and the engine logo, 2; the line is
    // left out there, as it is when the list itself holds the engine logo.
    const Case cases[] = {
        {"a logo's first moment shows neither it nor the line", {0}, 1, Start, 1},
        {"the middle of a logo, with the engine-logo line", {0}, 1, Start + 1.5, 3},
        {"the middle of a logo, without the line", {0}, 0, Start + 1.5, 2},
        {"an empty list shows the engine logo alone", {}, 1, Start + 1.0, 2},
        {"a list holding the engine logo draws no line", {1, 0}, 1, Start + 1.0, 2},
        {"the fade-out draws the background only", {0}, 1, Start + 3.25, 1},
        {"the end draws nothing", {0}, 1, Start + 10.0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The splash state is static, so each row starts from a reset one, and the clock goes back
        // before Begin.
        SplashScreen::Reset();
        fakeNow = Start;
        Splash().logos.clear();
        for (int32_t kind : test.logos)
            AddLogo(kind == 0 ? static_cast<NativeObject*>(logo) : engineLogo, 3.0f);
        Splash().showEngineLogo = test.showEngineLogo;
        SplashScreen::Begin();
        // Step the state machine through the times before, as frames would.
        for (double t = Start; t < test.now; t += 0.25)
            FrameAt(t);
        // The steps of 0.25 are exact in binary and stop short of test.now. For the 3.25 row that
        // is 13 frames, from 0 to 3.0, the last of which starts the fade-out.
        const size_t from = FrameAt(test.now);
        EXPECT_EQ(Quads(from), test.quads);
        const std::vector<std::string> colours = QuadColours(from);
        // During the fade-out the background's alpha differs, so the plain colour is expected only
        // while logos show. The check on quads keeps colours[0] from reading an empty list.
        if (test.quads != 0 && SplashScreen::GetState() == SplashScreen::State::ShowingLogos) {
            EXPECT_EQ(colours[0], plain) << "the background first, in its colour";
        }
    }
}

TEST_F(SplashDrawingTest, FadeOutBlendsTheBackgroundAlpha)
{
    AddSplashShader();
    AddLogo(MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 64)), 2.0f);
    const ColorRGBAf background = Splash().backgroundColour;
    SplashScreen::Begin();
    FrameAt(Start + 2.0);
    ASSERT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
    const float half = float(SplashScreen::SplashHalf);
    for (double t : {0.0, 0.1, 0.25, 0.4}) {
        SCOPED_TRACE(t);
        const size_t from = FrameAt(Start + 2.0 + t);
        // Only alpha falls, from AxisValueMax towards 0, and it is halved like the rest; red,
        // green and blue stay as they were.
        const float alpha = SmoothStepBlend(InputAxis::AxisValueMax, 0.0f, float(t) * SplashLook::FadeOutRate);
        EXPECT_EQ(QuadColours(from),
                  std::vector<std::string>{Colour(background.r * half, background.g * half, background.b * half, alpha * half)});
    }
}

TEST_F(SplashDrawingTest, LogoFadesInAndOutOverItsPhase)
{
    AddSplashShader();
    AddLogo(MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 64)), 4.0f);
    // Without the line a frame holds the background and, when visible, the logo, so colours[1] is
    // the logo's.
    Splash().showEngineLogo = 0;
    SplashScreen::Begin();
    const float half = float(SplashScreen::SplashHalf);
    struct Case {
        double at;
        float alpha;  // 0: not drawn
    };
    // Alpha rises by 2 per second from the start and falls at the same rate towards the end: 0.125
    // s gives 0.25, 0.25 s gives 0.5, and 3.75 s, a quarter second before the 4 s are over, gives
    // 0.5 again.
    const Case cases[] = {{0.0, 0.0f}, {0.125, 0.25f}, {0.25, 0.5f}, {2.0, 1.0f}, {3.75, 0.5f}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.at);
        const std::vector<std::string> colours = QuadColours(FrameAt(Start + test.at));
        if (test.alpha == 0.0f) {
            EXPECT_EQ(colours.size(), 1u);
            continue;
        }
        ASSERT_EQ(colours.size(), 2u);
        EXPECT_EQ(colours[1], Colour(half, half, half, test.alpha * half));
    }
}

TEST_F(SplashDrawingTest, BlankSpritesLeaveTheirSlotsEmpty)
{
    AddSplashShader();
    Splash().showEngineLogo = 0;
    AddLogo(MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 0)), 2.0f);  // no height
    AddLogo(MakeSprite(nullptr, Rectf(0, 0, 64, 64)), 2.0f);              // no texture
    AddLogo(nullptr, 2.0f);                                               // missing
    Splash().landscapeBackground = ObjectRef{MakeSprite(nullptr, Rectf(0, 0, 64, 64))->GetInstanceId()};
    SplashScreen::Begin();
    const ColorRGBAf background = Splash().backgroundColour;
    const float half = float(SplashScreen::SplashHalf);
    // Each slot lasts 2 seconds, so these are the middles of the three. A blank slot keeps its
    // time: at 5.0 the background still has its plain alpha and is not fading.
    for (double at : {1.0, 3.0, 5.0}) {
        SCOPED_TRACE(at);
        // A frame half a second earlier, already inside the same slot, lets the state move on to
        // it before the frame that is checked.
        FrameAt(Start + at - 0.5);
        EXPECT_EQ(QuadColours(FrameAt(Start + at)),
                  std::vector<std::string>{Colour(background.r * half, background.g * half, background.b * half,
                                                  background.a * half)})
            << "the plain background only";
    }
}

TEST_F(SplashDrawingTest, BackgroundSpriteDrawsWhiteOverTheScreen)
{
    AddSplashShader();
    Splash().showEngineLogo = 0;
    Splash().animationMode = 0;
    Sprite* sprite = MakeSprite(MakeTexture(200, 100), Rectf(0, 0, 200, 100));
    Splash().landscapeBackground = ObjectRef{sprite->GetInstanceId()};
    // The missing logo keeps the splash running for 3 seconds without adding a quad, so the calls
    // below belong to the background.
    AddLogo(nullptr, 3.0f);
    SplashScreen::Begin();
    const std::vector<std::string> calls = ImmediateCalls(FrameAt(Start + 1.0));
    ASSERT_GE(calls.size(), 11u);
    EXPECT_EQ(calls[1], Colour(0.5f, 0.5f, 0.5f, 0.5f));
    // 800 x 600 shows two thirds of the 2:1 sprite's width, centred; the quad covers the screen.
    EXPECT_EQ(calls[2], "ImmediateTexCoordAll(0.166667, 0, 0)");
    EXPECT_EQ(calls[3], "ImmediateVertex(0, 0, 0)");
    // Pairs of coordinate and vertex start at index 2, so 6 and 7 are the third corner. The shown
    // width is (800 / 600) / 2 = 0.666667, leaving 0.166667 on either side, so the right edge is
    // at 0.833333.
    EXPECT_EQ(calls[6], "ImmediateTexCoordAll(0.833333, 1, 0)");
    EXPECT_EQ(calls[7], "ImmediateVertex(800, 600, 0)");
    EXPECT_EQ(MaterialTextureId(*SplashDrawing::GetSplashMaterial()), sprite->RenderDataRef().GetTexture()->GetTextureId());
}

TEST_F(SplashDrawingTest, SkipsDrawNothingAndTheStatesGoOn)
{
    // No splash shader exists yet. The first two blocks share one run of the splash, so the second
    // begins in the fade-out that the first reached.
    AddLogo(MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 64)), 2.0f);
    SplashScreen::Begin();
    {
        SCOPED_TRACE("without the splash shader");
        ReportCapture reports;
        // Forgets the reports already made; otherwise one made by an earlier test would keep this
        // one silent. The two frames must then give a single report.
        ReportOnce::Clear();
        FrameAt(Start + 1.0);
        const size_t from = FrameAt(Start + 2.0);
        EXPECT_EQ(device->calls.size(), from);
        EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
        EXPECT_EQ(reports.CountContaining({"splash shader"}), 1u);
    }
    AddSplashShader();
    {
        SCOPED_TRACE("a device that cannot draw");
        device->answers.ready = false;
        const size_t from = FrameAt(Start + 2.1);
        EXPECT_EQ(Quads(from), 0u);
        // 2.2 is still inside the fade-out, so once the device is ready again the background comes
        // back as one quad.
        device->answers.ready = true;
        EXPECT_EQ(Quads(FrameAt(Start + 2.2)), 1u);
    }
    {
        SCOPED_TRACE("without the engine logo");
        SplashScreen::Reset();
        // An id of 0 makes the lookup fail. That stops all drawing here, even of the listed logo,
        // while the state still moves to the fade-out.
        engineLogoId = 0;
        fakeNow = Start;
        SplashScreen::Begin();
        const size_t from = FrameAt(Start + 1.0);
        FrameAt(Start + 2.0);
        EXPECT_EQ(device->calls.size(), from);
        EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
    }
    {
        SCOPED_TRACE("the VR layer skips");
        engineLogoId = engineLogo->GetInstanceId();
        SplashScreen::Reset();
        fakeNow = Start;
        SplashScreen::Begin();
        SkippingVr vr;
        SetVrManager(&vr);
        const size_t from = FrameAt(Start + 0.5);
        SetVrManager(nullptr);
        EXPECT_EQ(device->calls.size(), from);
        // The skip ends the splash at once, half a second into a logo of 2 seconds.
        EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::Finished);
    }
}

TEST_F(SplashDrawingTest, TheFrameSlotDrawsOnlyWhileTheSplashRuns)
{
    AddSplashShader();
    AddLogo(MakeSprite(MakeTexture(64, 64), Rectf(0, 0, 64, 64)), 2.0f);
    const auto draw = GetRenderFrameSlots().DrawSplashScreen;
    ASSERT_NE(draw, nullptr);
    fakeNow = Start + 1.0;
    size_t from = device->calls.size();
    // Before Begin the slot must neither draw nor start the splash.
    draw();
    EXPECT_EQ(device->calls.size(), from) << "not started";
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::NotStarted);
    // Begin takes its start from the clock, so the clock is set back; otherwise the logo would be
    // at its first moment, with alpha 0, when drawn at Start + 1.0.
    fakeNow = Start;
    SplashScreen::Begin();
    fakeNow = Start + 1.0;
    from = device->calls.size();
    draw();
    EXPECT_EQ(device->CountOf(7), 0u) << "the frame loop's view is not cleared";
    EXPECT_EQ(Quads(from), 3u);
}

// The sample writer's built-in resources, opened as start-up opens them: the engine-logo lookup
// finds the stored sprite over its stored texture, and the white texture and the splash shader
// are there too.
class StoredSplashBuiltinsTest : public SplashDrawingTest {
protected:
    void SetUp() override
    {
        SplashDrawingTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(builtins.Open());
    }
    void TearDown() override
    {
        builtins.Close();
        SplashDrawingTest::TearDown();
    }
    // The texture's pixels, or none when it keeps none.
    static std::vector<ColorRGBA32> PixelsOf(Texture2D& texture)
    {
        std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth() * texture.GetDataHeight()));
        // On failure the zeroed buffer is emptied, so that it cannot pass for real pixels.
        if (!texture.GetPixels32(0, 0, texture.GetDataWidth(), texture.GetDataHeight(), 0, pixels.data(), 0))
            pixels.clear();
        return pixels;
    }

    StoredSplashBuiltins builtins;
};

TEST_F(StoredSplashBuiltinsTest, TheEngineLogoLookupFindsTheStoredSpriteOverItsTexture)
{
    EngineLogoInfo logo;
    // Called directly, not through the FindTestEngineLogo that SetUp installed.
    ASSERT_TRUE(SplashDrawing::FindBuiltinEngineLogo(logo));
    const BuiltinResources& table = *GetBuiltinResourceManager();
    EXPECT_EQ(logo.spriteInstanceId, table.FindInstanceId(&Sprite::typeRecord, SplashLook::EngineLogoSpriteName));
    EXPECT_FLOAT_EQ(logo.aspect, 4.0f);
    auto* sprite = static_cast<Sprite*>(InstanceIdMap::Get()->Find(logo.spriteInstanceId));
    ASSERT_NE(sprite, nullptr);
    Texture2D* texture = sprite->RenderDataRef().GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetInstanceId(), table.FindInstanceId(&Texture2D::typeRecord, "SplashLogo.tex"));
    EXPECT_EQ(PixelsOf(*texture), SplashBuiltinImages::EngineLogoPixels());
    Rectf uv;
    ASSERT_TRUE(SplashDrawing::SpriteUvRect(*sprite, uv));
    EXPECT_EQ(uv, Rectf(0, 0, 1, 1));

    auto* white = static_cast<Texture2D*>(table.GetByName(&Texture2D::typeRecord, BuiltinResources::EarlyName));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(PixelsOf(*white), SplashBuiltinImages::WhitePixels());

    builtins.NameSplashShader(*names);
    const Shader* shader = FindShaderByName(SplashShaderName);
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName(), SplashShaderName);
}

TEST_F(StoredSplashBuiltinsTest, WithoutTheBuiltinTableThereIsNoEngineLogo)
{
    // TearDown closes once more, so Close has to bear a second call.
    builtins.Close();
    EngineLogoInfo logo;
    EXPECT_FALSE(SplashDrawing::FindBuiltinEngineLogo(logo));
}
