// The splash calls on the fake runtime: a splash not begun counts as finished without a splash
// in the project's settings, the drawn frame clears the background only until the logos fade,
// and without the render library's frame the state still advances.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame_service_slots.h"
#include "runtime/splash_screen.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

double fakeNow = 100.0;
double FakeClock() { return fakeNow; }

std::vector<bool> framesCleared;
// What the render library's frame does to the state, with the clear flag recorded.
void RecordFrame(bool clear)
{
    framesCleared.push_back(clear);
    SplashScreen::Update();
}

class SplashScreenBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        fakeNow = 100.0;
        framesCleared.clear();
        SplashScreen::Reset();
        SplashScreen::SetClock(&FakeClock);
        savedSlots = GetRenderFrameSlots();
    }
    void TearDown() override
    {
        GetRenderFrameSlots() = savedSlots;
        SplashScreen::Reset();
        SplashScreen::SetClock(nullptr);
        BindingTest::TearDown();
    }

    int32_t Draw() { return Call<int32_t>("Engine.Core.SplashScreen::DrawFrame"); }

    RenderFrameSlots savedSlots;
};

TEST_F(SplashScreenBindingsTest, ASplashNotBegunWithoutProjectSettingsCountsAsFinished)
{
    EXPECT_TRUE(Call<bool>("Engine.Core.SplashScreen::IsFinished"));
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::NotStarted) << "asking does not begin it";
    Call<void>("Engine.Core.SplashScreen::Begin");
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::ShowingLogos);
    EXPECT_FALSE(Call<bool>("Engine.Core.SplashScreen::IsFinished"));
}

// Without project settings there are no logos: a begun splash fades out at its first update.
TEST_F(SplashScreenBindingsTest, TheFrameClearsUntilTheLogosFadeAndAnswersTheStateItLeaves)
{
    GetRenderFrameSlots().DrawSplashFrame = &RecordFrame;
    EXPECT_EQ(Draw(), int32_t(SplashScreen::State::FadingOut)) << "the first frame begins the splash";
    EXPECT_EQ(Draw(), int32_t(SplashScreen::State::FadingOut));
    fakeNow += SplashScreen::SplashHalf;
    EXPECT_EQ(Draw(), int32_t(SplashScreen::State::Finished));
    EXPECT_TRUE(Call<bool>("Engine.Core.SplashScreen::IsFinished"));
    SplashScreen::Reset();
    Call<void>("Engine.Core.SplashScreen::Begin");
    Draw();
    EXPECT_EQ(framesCleared, (std::vector<bool>{true, false, false, true}));
}

TEST_F(SplashScreenBindingsTest, WithoutTheRenderFrameTheStateStillAdvances)
{
    GetRenderFrameSlots().DrawSplashFrame = nullptr;
    EXPECT_EQ(Draw(), int32_t(SplashScreen::State::FadingOut));
    fakeNow += SplashScreen::SplashHalf;
    EXPECT_EQ(Draw(), int32_t(SplashScreen::State::Finished));
    EXPECT_EQ(Raised(), "");
}

}  // namespace
