/*
 * Drives the static SplashScreen state machine with a fake clock and a fake engine-logo lookup,
 * and checks its states, its phase lengths and the logos it picks. The fixture puts a fresh
 * ProjectSettings into global manager slot 0, and a test edits its splash settings before calling
 * Begin. Time then moves through After, which shifts the clock and updates once, and the outcome
 * is read through the getters. Because the machine's state is static, it is reset both before and
 * after a test. The last test checks the clamping of SmoothStepBlend without the fixture.
 */
#include "runtime/splash_screen.h"

#include <gtest/gtest.h>

#include "objects/global_manager_table.h"
#include "runtime/input_axis.h"
#include "runtime/project_settings.h"
#include "tests/support/engine_test_libraries.h"

namespace {

double fakeNow = 100.0;
double FakeClock() { return fakeNow; }

constexpr int32_t EngineLogoId = 4242;
bool FindEngineLogo(EngineLogoInfo& out)
{
    out.spriteInstanceId = EngineLogoId;
    out.aspect = 2.0f;
    return true;
}

class SplashScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        settings = static_cast<ProjectSettings*>(
            ProduceObject(&ProjectSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        settings->Reset();
        SetGlobalManager(0, settings);
        // The clock value is a global that earlier tests have moved, so it goes back to 100 before
        // the machine sees it.
        fakeNow = 100.0;
        SplashScreen::Reset();
        SplashScreen::SetClock(&FakeClock);
        SplashScreen::SetEngineLogoLookup(&FindEngineLogo);
    }
    void TearDown() override
    {
        SplashScreen::Reset();
        SplashScreen::SetClock(nullptr);
        SplashScreen::SetEngineLogoLookup(nullptr);
        // The slot is emptied before the settings are destroyed, so it does not keep a pointer to
        // a dead object.
        SetGlobalManager(0, nullptr);
        NativeObject::DestroyWithoutStore(settings);
        startup.Stop();
    }
    SplashSettings& Splash() { return settings->splashSettings; }
    void AddLogo(int32_t spriteId, float duration) { Splash().logos.push_back(SplashSettings::Logo{ObjectRef{spriteId}, duration}); }
    // Advances the clock and updates once.
    static void After(double seconds)
    {
        fakeNow += seconds;
        SplashScreen::Update();
    }

    EngineTestStartup startup;
    ProjectSettings* settings = nullptr;
};

}  // namespace

TEST_F(SplashScreenTest, IsFinishedBeforeAnyStartFollowsTheEnabledFlag)
{
    // Begin is not called here, so the answer comes from the flag alone and the state stays
    // NotStarted even when IsFinished returns true.
    Splash().splashEnabled = 0;
    EXPECT_TRUE(SplashScreen::IsFinished());
    Splash().splashEnabled = 1;
    EXPECT_FALSE(SplashScreen::IsFinished());
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::NotStarted);
}

TEST_F(SplashScreenTest, EmptyListShowsTheEngineLogoAloneForTheMinimum)
{
    Splash().showEngineLogo = 1;
    SplashScreen::Begin();
    EXPECT_EQ(SplashScreen::GetCurrentLogoKind(), SplashScreen::LogoKind::Engine);
    EXPECT_EQ(SplashScreen::GetPhaseDuration(), SplashScreen::MinLogoDuration);
    EXPECT_FALSE(SplashScreen::DrawsEngineLogoLine());
    After(SplashScreen::MinLogoDuration - 0.1);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::ShowingLogos);
    After(0.1);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
}

TEST_F(SplashScreenTest, ShortLogoLastsTheMinimumAndStatesFollowThePhases)
{
    AddLogo(0, 0.5f);  // a missing sprite: the phase shows nothing
    AddLogo(0, 3.0f);
    SplashScreen::Begin();
    EXPECT_TRUE(SplashScreen::DrawsEngineLogoLine());
    EXPECT_EQ(SplashScreen::GetCurrentLogoKind(), SplashScreen::LogoKind::None);
    EXPECT_EQ(SplashScreen::GetPhaseDuration(), SplashScreen::MinLogoDuration);
    // The 0.5 s logo counts as the minimum and the 3 s one keeps its length. The fade-out that
    // follows the last logo is not part of this total.
    EXPECT_FLOAT_EQ(SplashScreen::GetTotalDuration(), float(SplashScreen::MinLogoDuration + 3.0));

    After(SplashScreen::MinLogoDuration);
    EXPECT_EQ(SplashScreen::GetLogoIndex(), 1);
    EXPECT_EQ(SplashScreen::GetPhaseDuration(), 3.0);
    After(2.9);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::ShowingLogos);
    After(0.1);  // the last logo's phase ends: 1 -> 2
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::FadingOut);
    EXPECT_FALSE(SplashScreen::IsFinished());
    After(SplashScreen::SplashHalf);  // 2 -> 3
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::Finished);
    EXPECT_TRUE(SplashScreen::IsFinished());
}

TEST_F(SplashScreenTest, ListHoldingTheEngineLogoNeverDrawsTheSecondLine)
{
    // The entry carries the same id, 4242, that FindEngineLogo reports, which is how it is
    // recognised as the engine logo.
    AddLogo(EngineLogoId, 1.0f);
    AddLogo(0, 1.0f);
    SplashScreen::Begin();
    EXPECT_FALSE(SplashScreen::DrawsEngineLogoLine());
    EXPECT_EQ(SplashScreen::GetCurrentLogoKind(), SplashScreen::LogoKind::Engine);
    After(SplashScreen::MinLogoDuration);
    // The second entry is not the engine logo, yet the line stays off: the whole list decides, not
    // the logo on screen.
    EXPECT_FALSE(SplashScreen::DrawsEngineLogoLine());
}

TEST_F(SplashScreenTest, SkipStopsTheMachine)
{
    SplashScreen::Begin();
    // Skipping freezes the machine rather than finishing it, so even 1000 seconds later it still
    // reports ShowingLogos.
    SplashScreen::SetSkip(true);
    After(1000.0);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::ShowingLogos);
    EXPECT_FALSE(SplashScreen::IsFinished());
}

TEST_F(SplashScreenTest, WithoutTheEngineLogoTheDurationsStillRun)
{
    // Takes out the lookup that SetUp installed. The phase keeps its length but has nothing to
    // draw.
    SplashScreen::SetEngineLogoLookup(nullptr);
    Splash().showEngineLogo = 1;
    SplashScreen::Begin();
    EXPECT_EQ(SplashScreen::GetCurrentLogoKind(), SplashScreen::LogoKind::None);
    EXPECT_FALSE(SplashScreen::DrawsEngineLogoLine());
    EXPECT_EQ(SplashScreen::GetPhaseDuration(), SplashScreen::MinLogoDuration);
    After(SplashScreen::MinLogoDuration);
    After(SplashScreen::SplashHalf);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::State::Finished);
}

TEST(SmoothStepBlendTest, ClampsTheParameter)
{
    const struct {
        float t;
        float expected;
    } cases[] = {{-1.0f, 10.0f}, {0.0f, 10.0f}, {0.5f, 15.0f}, {1.0f, 20.0f}, {7.0f, 20.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SmoothStepBlend(10.0f, 20.0f, c.t), c.expected) << c.t;
    EXPECT_EQ(InputAxis::AxisValueMax, 1.0f);
}
