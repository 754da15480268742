// The screen's script calls on the fake runtime: the full-screen request made only for a change
// and only once, the mode read from the screen manager rather than the request, the modes as a
// managed array (one on the headless screen, none on a platform that lists none), the stored
// orientation bits and settings, and every call without a screen manager.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/texture/headless_screen_manager.h"
#include "graphics/texture/screen_manager.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// A platform whose display lists no modes.
class ModelessScreenManager final : public ScreenManager {
public:
    // The size comes from the base class, so a screen of this kind still has a current mode, with
    // refresh rate 0, while its list is empty.
    DisplayMode GetCurrentDisplayMode() const override { return DisplayMode{width, height, 0}; }
    // Leaves the caller's array as it was handed in.
    void GetResolutions(DynamicArray<DisplayMode>&) const override {}
};

// Starts each test with no screen at all: SetUp notes the size of the process's screen and
// destroys it, and the test creates the kind it needs, or none. TearDown removes what the test
// left and makes a new screen of the noted size if there was one before.
class ScreenBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The process's screen is set aside for the test's own and put back afterwards.
        formerScreen = ScreenManager::Get();
        // The size has to be read before Destroy, since it is all that is kept for making the
        // screen again.
        if (formerScreen != nullptr)
            formerSize = {formerScreen->GetWidth(), formerScreen->GetHeight(), 0};
        ScreenManager::Destroy();
    }
    void TearDown() override
    {
        // Also runs after tests that have no screen left, so it counts on Destroy accepting that.
        ScreenManager::Destroy();
        if (formerScreen != nullptr)
            ScreenManager::Create(formerSize.width, formerSize.height);
        GraphicsBindingsTest::TearDown();
    }

    // Dereferences the current screen, so a test may use it only after creating one.
    static ScreenManager& Screen() { return *ScreenManager::Get(); }
    // The checks here do not stop the test, so a null array is turned into an empty vector after
    // the failure is noted. An empty result without a failure therefore means a real array of
    // length zero.
    std::vector<DisplayMode> Resolutions()
    {
        ScriptArrayPtr array = Call<ScriptArrayPtr>("Engine.Core.Screen::GetResolutions");
        EXPECT_EQ(Raised(), "");
        EXPECT_NE(array, nullptr);
        return array != nullptr ? Elements<DisplayMode>(array, ScriptArray::Length(array)) : std::vector<DisplayMode>{};
    }

    // After SetUp the object is gone, and the pointer serves only to tell that there was one; it
    // must not be dereferenced any more.
    ScreenManager* formerScreen = nullptr;
    DisplayMode formerSize;
};

TEST_F(ScreenBindingsTest, FullScreenIsRequestedOnlyForAChangeAndOnce)
{
    ScreenManager::Create();
    Call<void>("Engine.Core.Screen::SetFullScreen", int32_t(0));
    EXPECT_EQ(Screen().GetPendingFullScreen(), ScreenManager::KeepCurrent) << "already windowed";
    EXPECT_FALSE(Screen().HasPending());

    Call<void>("Engine.Core.Screen::SetFullScreen", int32_t(1));
    // 0x101 has the low byte 1 and so asks for full screen like the call before it; the pending
    // request stays at 1.
    Call<void>("Engine.Core.Screen::SetFullScreen", int32_t(0x101));
    EXPECT_EQ(Screen().GetPendingFullScreen(), 1);
    EXPECT_FALSE(Call<bool>("Engine.Core.Screen::GetFullScreen")) << "the mode in effect, not the request";
    // Back to the state in effect while the request pends: the request is replaced by windowed.
    Call<void>("Engine.Core.Screen::SetFullScreen", int32_t(0));
    EXPECT_EQ(Screen().GetPendingFullScreen(), 0);
    // A pending 0 is a request for windowed mode, unlike KeepCurrent, so there is something to
    // apply and the call answers true even though the mode does not change.
    EXPECT_TRUE(Screen().ApplyPending());
    EXPECT_FALSE(Screen().HasPending());
}

TEST_F(ScreenBindingsTest, ModesComeAsAnArrayOfResolutionRecords)
{
    ScreenManager::Create(640, 480);
    const std::vector<DisplayMode> modes = Resolutions();
    ASSERT_EQ(modes.size(), 1u) << "the headless screen offers its one mode";
    EXPECT_EQ(modes[0].width, 640);
    EXPECT_EQ(modes[0].height, 480);
    EXPECT_EQ(modes[0].refreshRate, HeadlessScreenManager::RefreshRate);
    DisplayMode current{};
    // The entry fills the record through the pointer instead of returning it.
    Call<void>("Engine.Core.Screen::GetCurrentResolution", &current);
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.refreshRate, HeadlessScreenManager::RefreshRate);

    ScreenManager::Destroy();
    // The headless screen has to be destroyed first, so that the new kind takes its place.
    ScreenManager::CreateOf<ModelessScreenManager>();
    EXPECT_TRUE(Resolutions().empty());
    ScreenManager::Destroy();
    EXPECT_TRUE(Resolutions().empty()) << "no screen manager";
}

// An assembly whose resolution record is not the engine's 12 bytes.
class MisSizedResolutionTest : public ScreenBindingsTest {
protected:
    // Set in the constructor because that runs before SetUp, where the fixtures do their building.
    // With 12 bytes as the engine's size, this makes it 16.
    MisSizedResolutionTest() { resolutionSize = sizeof(DisplayMode) + 4; }
};

TEST_F(MisSizedResolutionTest, ModesRaiseWhenTheAssemblyHasNoResolutionRecordOfTheEnginesSize)
{
    ScreenManager::Create();
    // A size mismatch shows in three ways: no array comes back, an exception is raised, and one
    // error is reported.
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.Screen::GetResolutions"), nullptr);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
}

TEST_F(ScreenBindingsTest, OrientationBitsAndDeviceSettingsAreStoredAndReadBack)
{
    ScreenManager::Create();
    // The position in both tables is the bit number, so the loop can work out the expected mask
    // from the index.
    const char* const getters[] = {"Engine.Core.Screen::GetOrientationAllowed0", "Engine.Core.Screen::GetOrientationAllowed1",
                                   "Engine.Core.Screen::GetOrientationAllowed2", "Engine.Core.Screen::GetOrientationAllowed3"};
    const char* const setters[] = {"Engine.Core.Screen::SetOrientationAllowed0", "Engine.Core.Screen::SetOrientationAllowed1",
                                   "Engine.Core.Screen::SetOrientationAllowed2", "Engine.Core.Screen::SetOrientationAllowed3"};
    for (int32_t bit = 0; bit < 4; ++bit) {
        EXPECT_TRUE(Call<bool>(getters[bit])) << "a new screen allows every orientation";
        Call<void>(setters[bit], int32_t(0));
        EXPECT_FALSE(Call<bool>(getters[bit])) << bit;
        // For bit 2 the mask is ~4, so the flags must lose that one bit and keep the other three.
        // Setting it again below starts the next round from the full set.
        EXPECT_EQ(Screen().GetOrientationFlags(), ScreenManager::AllOrientations & ~(1 << bit)) << "only bit " << bit;
        Call<void>(setters[bit], int32_t(1));
        EXPECT_EQ(Screen().GetOrientationFlags(), ScreenManager::AllOrientations);
    }
    Call<void>("Engine.Core.Screen::SetOrientation", int32_t(3));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Screen::GetOrientation"), 3);
    // The value -1 comes back as it went in, so the sleep setting is not clamped at zero.
    Call<void>("Engine.Core.Screen::SetSleepSetting", int32_t(-1));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Screen::GetSleepSetting"), -1);
}

TEST_F(ScreenBindingsTest, WithoutAScreenManagerGettersAnswerZeroAndSettersDoNothing)
{
    // Each setter gets a value other than zero, or for the orientation bit a plain 0, and must
    // return without raising although there is nothing to store it in.
    Call<void>("Engine.Core.Screen::SetResolutionNative", int32_t(800), int32_t(600), int32_t(1), int32_t(60));
    Call<void>("Engine.Core.Screen::SetFullScreen", int32_t(1));
    Call<void>("Engine.Core.Screen::SetOrientation", int32_t(2));
    Call<void>("Engine.Core.Screen::SetSleepSetting", int32_t(5));
    Call<void>("Engine.Core.Screen::SetOrientationAllowed2", int32_t(0));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Screen::GetWidth"), 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Screen::GetHeight"), 0);
    EXPECT_EQ(Call<float>("Engine.Core.Screen::GetDensity"), 0.0f);
    EXPECT_FALSE(Call<bool>("Engine.Core.Screen::GetFullScreen"));
    EXPECT_FALSE(Call<bool>("Engine.Core.Screen::GetOrientationAllowed2"));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Screen::GetOrientation"), 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Screen::GetSleepSetting"), 0);
    // Filled with 1, 2 and 3 beforehand, so the zeros checked below prove that the call writes the
    // record even without a screen, and does not leave the caller's values in it.
    DisplayMode current{1, 2, 3};
    Call<void>("Engine.Core.Screen::GetCurrentResolution", &current);
    EXPECT_EQ(current.width, 0);
    EXPECT_EQ(current.refreshRate, 0);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
