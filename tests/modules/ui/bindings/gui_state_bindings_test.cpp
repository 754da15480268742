// The GUI state and platform calls on the fake runtime, through their registered addresses: the
// tables' sizes, both tooltips set at once, the null-reference raise of a released style, the
// hot-control calls and the low byte of flags, and the platform rate's guard against a rate of 0
// beside the in-process platform text.

#include "modules/ui/bindings/gui_state_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/services/platform_text_service.h"
#include "modules/ui/gui/gui_state.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Two tables are tested side by side, each with its own name prefix: one works on display 0's GUI
// state, the other on the installed platform text service. The tests set a value through a
// registered call, then read it back through the matching call or straight from the native side.
// The fixture makes a fresh state for each test, and resets the platform service afterwards
// because a test may install its own.
std::string State(const char* call) { return std::string(GUIStateBindings::StatePrefix) + call; }
std::string Platform(const char* call) { return std::string(GUIStateBindings::PlatformPrefix) + call; }

class GUIStateBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        styleClass = EngineClass("GUIStyle", root);
        fake.AddField(styleClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->RebuildNativeClassIndex();
        registered = GUIStateBindings::RegisterAll();
        ASSERT_TRUE(GUIState::Create(0));
        reports.Clear();
    }
    void TearDown() override
    {
        GUIState::Destroy(0);
        PlatformText::Reset();
        BindingTest::TearDown();
    }

    ScriptClassPtr styleClass = nullptr;
    uint32_t registered = 0;
};

TEST_F(GUIStateBindingsTest, TheStateAndPlatformTablesRegisterWhole)
{
    EXPECT_EQ(GUIStateBindings::StateEntries().size(), 34u);
    EXPECT_EQ(GUIStateBindings::PlatformEntries().size(), 4u);
    EXPECT_EQ(GUIStateBindings::StateEntries().back().Name(), nullptr);
    EXPECT_EQ(GUIStateBindings::PlatformEntries().back().Name(), nullptr);
    // Each table gives up one slot to its end mark: 33 state calls and 3 platform calls.
    EXPECT_EQ(registered, 36u);
}

// The style used at the end is a new object without a native record. The tooltip still reads Both
// after the exception, so the style is checked before the text is stored.
TEST_F(GUIStateBindingsTest, SettingTheTooltipSetsBothTooltipsAndAReleasedStyleRaises)
{
    GUIState& state = *GUIState::At(0);
    EXPECT_EQ(Call<ScriptStringPtr>(State("get_tooltip").c_str()), nullptr) << "no tooltip yet";
    Call<void>(State("SetTooltip").c_str(), Text("Both"));
    ASSERT_NE(state.mouseTooltip, nullptr);
    ASSERT_NE(state.keyboardTooltip, nullptr);
    EXPECT_EQ(*state.mouseTooltip, u"Both");
    EXPECT_EQ(*state.keyboardTooltip, u"Both");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(State("get_tooltip").c_str())), "Both");

    Call<void>(State("SetMouseTooltipForStyle").c_str(), fake.NewObject(styleClass), Text("Mouse"));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(*state.mouseTooltip, u"Both") << "nothing changes before the check";
}

// Permanent ids are compared with each other and not with a fixed number, since the test does not
// rely on where the count starts. Clearing the hot control sets it to 0. An enabled value of 0x100
// has a low byte of 0 and so disables the GUI.
TEST_F(GUIStateBindingsTest, HotControlCallsAndFlagsTakeTheirLowByte)
{
    const int32_t first = Call<int32_t>(State("GetPermanentControlID").c_str());
    EXPECT_EQ(Call<int32_t>(State("GetPermanentControlID").c_str()), first + 1);
    Call<void>(State("set_hotControl").c_str(), int32_t(7));
    EXPECT_TRUE(Call<bool>(State("IsHotControl").c_str(), int32_t(7)));
    Call<void>(State("ClearHotControl").c_str());
    EXPECT_EQ(Call<int32_t>(State("get_hotControl").c_str()), 0);
    Call<void>(State("set_enabled").c_str(), int32_t(0x100));
    EXPECT_FALSE(Call<bool>(State("get_enabled").c_str()));
    EXPECT_EQ(GUIState::At(0)->enabled, 0);
    const ColorRGBAf tint(0.5f, 0.25f, 1.0f, 0.75f);
    Call<void>(State("SetContentColor").c_str(), &tint);
    EXPECT_EQ(GUIState::At(0)->contentColor, tint);
}

TEST_F(GUIStateBindingsTest, ThePlatformRateNeverDividesByZeroAndTheTextStaysInProcess)
{
    struct Case {
        // May be null, in which case the default rate is used for the division.
        uint32_t (*rate)();
        float expected;
    };
    // The result is the dividend divided by the service's rate, so a rate of 250 gives 4. A rate
    // of 0 gives 0 instead of an infinite value.
    const Case cases[] = {
        {nullptr, GUIStateBindings::RateDividend / float(PlatformText::DefaultRate)},
        {[]() -> uint32_t { return 0; }, 0.0f},
        {[]() -> uint32_t { return 250; }, 4.0f},
    };
    for (const Case& c : cases) {
        PlatformTextService service;
        service.rate = c.rate;
        PlatformText::Install(service);
        EXPECT_EQ(Call<float>(Platform("get_rate").c_str()), c.expected);
    }
    // The service installed last sets only a rate, yet text still makes the round trip. The
    // two-byte UTF-8 character at the end shows that text outside ASCII survives the conversion
    // both ways.
    Call<void>(Platform("set_text").c_str(), Text("caf\xc3\xa9"));
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Platform("get_text").c_str())), "caf\xc3\xa9");
    EXPECT_EQ(PlatformText::Get().getText(), "caf\xc3\xa9");
}

}  // namespace
