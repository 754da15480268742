// The splash as the player draws it over the sample: the sample (without its script core)
// started as the player starts it, over the built-in resources the build writes beside the
// player, finds the splash shader by name through the sample's shader name registry and the
// engine logo in the built-in table. The sample configures no logos of its own, so with the
// project's default settings the splash shows the engine logo alone, without a second line, over
// the default background. In the middle of the logo, and half-way through the fade-out over a
// black frame, the frame equals its golden image, and nothing is reported. The test skips,
// naming the step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <string>

#include "graphics/graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/texture/screen_manager.h"
#include "render/splash/splash_frame.h"
#include "render/splash/splash_quad.h"
#include "runtime/splash_screen.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_start_fixture.h"
#include "tests/support/report_capture.h"

namespace {

constexpr double Start = 20.0;
double fakeNow = Start;
double FakeClock() { return fakeNow; }

class SampleSplashFrameTest : public PlayerStartFixture {
protected:
    void TearDown() override
    {
        SplashScreen::Reset();
        SplashScreen::SetClock(nullptr);
        PlayerStartFixture::TearDown();
    }

    GoldenFrame FrameAt(GraphicsDevice& device, double now, bool clear)
    {
        fakeNow = now;
        SplashDrawing::DrawFrame(clear);
        GoldenFrame frame;
        const ScreenManager* screen = ScreenManager::Get();
        EXPECT_TRUE(screen != nullptr && ReadGoldenFrame(device, screen->GetWidth(), screen->GetHeight(), frame));
        return frame;
    }
};

TEST_F(SampleSplashFrameTest, TheSampleDrawsTheEngineLogoThroughTheStoredSplashShader)
{
    if (const std::string failure = OpenGLContextFailure(); !failure.empty())
        GTEST_SKIP() << "making an OpenGL context: " << failure;
    const std::string playerPath = ENGINE_PLAYER_PATH;
    GraphicsDevice* device = StartOnOpenGL(ENGINE_SAMPLE_WITHOUT_SCRIPTS, playerPath.substr(0, playerPath.rfind('/')));
    ASSERT_NE(device, nullptr);
    if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        GTEST_SKIP() << "start-up phase 2 made no OpenGL device";

    const Shader* shader = FindShaderByName(SplashShaderName);
    ASSERT_NE(shader, nullptr) << "the sample's shader name registry does not name the splash shader";
    ASSERT_NE(SplashDrawing::GetSplashMaterial(), nullptr);
    EngineLogoInfo logo;
    ASSERT_TRUE(SplashDrawing::FindBuiltinEngineLogo(logo)) << "no engine logo among the built-in resources";

    ReportCapture reports;
    SplashScreen::Reset();
    fakeNow = Start;
    SplashScreen::SetClock(&FakeClock);
    ASSERT_FALSE(SplashScreen::IsFinished()) << "the sample's splash is enabled";
    SplashScreen::Begin();
    const GoldenFrame shown = FrameAt(*device, Start + SplashScreen::GetPhaseDuration() / 2, true);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::ShowingLogos);
    EXPECT_EQ(CompareWithGolden("sample_splash_engine_logo", shown), "");

    fakeNow = Start + SplashScreen::GetPhaseDuration();
    SplashScreen::Update();
    ASSERT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
    // The fade-out draws over the frame as it stands, here black.
    const double fadeStart = fakeNow;
    device->BeginFrameRendering();
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 1.0f};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &black, 1.0f, 0);
    const GoldenFrame fading = FrameAt(*device, fadeStart + SplashScreen::SplashHalf / 2, false);
    device->PresentFrame();
    EXPECT_EQ(CompareWithGolden("sample_splash_fade_out", fading), "");
    EXPECT_NE(shown.pixels, fading.pixels) << "the fade-out shows";

    fakeNow = fadeStart + SplashScreen::SplashHalf;
    EXPECT_TRUE(SplashScreen::IsFinished());
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

}  // namespace
