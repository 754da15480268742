// The GUI style objects on the fake runtime, through their registered addresses: the tables'
// sizes, a new style's defaults, a copy of its own, the null-reference raise of a null or released
// style, writes through the state and inset addresses reaching the style at once, indices outside
// the eight states and four insets refused before anything is read, and a standalone state that
// keeps only a live texture as its background.

#include "modules/ui/bindings/gui_style_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/ui/gui_control_style.h"
#include "objects/entity.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Checks the script-facing GUI style calls by address: a test joins a class or state prefix to a
// call's name, invokes the call on a fake script object and compares the outcome with the native
// record behind that object. A record lives from InitNative or CopyNative until ReleaseNative, and
// it is reached through a word kept in the script object, so the tests hold to that order. The
// fixture prepares the two script classes and registers the tables once per test; the tests
// release the records they make.
std::string Name(const char* call) { return std::string(GUIStyleBindings::ClassPrefix) + call; }

class GUIStyleBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so without this
        // check the lines below would go on with a half-prepared fixture.
        if (HasFatalFailure())
            return;
        styleClass = EngineClass("GUIStyle", root);
        fake.AddField(styleClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        stateClass = EngineClass("GUIStyleState", root);
        fake.AddField(stateClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // Both classes must have their nativeRecord field before this point: the index is rebuilt
        // from the finished classes, and only then are the calls registered.
        core->RebuildNativeClassIndex();
        registered = GUIStyleBindings::RegisterAll();
        reports.Clear();
    }
    // A new script object has no native record until InitNative gives it one. Nothing in this
    // fixture releases it, so a test must end each style with ReleaseNative.
    ScriptObjectPtr NewStyle()
    {
        ScriptObjectPtr style = fake.NewObject(styleClass);
        Call<void>(Name("InitNative").c_str(), style);
        return style;
    }
    // Reads the record pointer straight from the script object with no null check, so it may be
    // used only between InitNative and ReleaseNative.
    static GUIControlStyle& Native(ScriptObjectPtr style)
    {
        return *static_cast<GUIControlStyle*>(HandleStyle::RecordWord(style));
    }

    ScriptClassPtr styleClass = nullptr;
    ScriptClassPtr stateClass = nullptr;
    uint32_t registered = 0;
};

TEST_F(GUIStyleBindingsTest, TheTableRegistersWholeAndANewStyleHasItsDefaults)
{
    ASSERT_EQ(GUIStyleBindings::Entries().size(), 39u);
    EXPECT_EQ(GUIStyleBindings::Entries().back().Name(), nullptr);
    ASSERT_EQ(GUIStyleBindings::StateEntries().size(), 8u);
    EXPECT_EQ(GUIStyleBindings::StateEntries().back().Name(), nullptr);
    // The last entry of each table has a null name and is not registered: 39 - 1 = 38 style calls
    // and 8 - 1 = 7 state calls make 45. Adding a call changes both its table's size and this sum.
    EXPECT_EQ(registered, 45u);
    ScriptObjectPtr style = NewStyle();
    EXPECT_TRUE(Call<bool>(Name("get_richText").c_str(), style));
    EXPECT_TRUE(Call<bool>(Name("get_stretchWidth").c_str(), style));
    EXPECT_FALSE(Call<bool>(Name("get_stretchHeight").c_str(), style));
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("get_font").c_str(), style), nullptr);
    Call<void>(Name("ReleaseNative").c_str(), style);
}

TEST_F(GUIStyleBindingsTest, WritesThroughTheStateAndInsetAddressesChangeTheStyleAtOnce)
{
    ScriptObjectPtr style = NewStyle();
    // State index 1 is hover and inset index 2 is padding. Both addresses point into the style's
    // own record, which is why plain writes show in Native(style) without a setter, and why they
    // must not be used after ReleaseNative.
    auto* hover = static_cast<GUIControlStyleState*>(Call<void*>(Name("GetStatePointer").c_str(), style, int32_t(1)));
    auto* padding = static_cast<EdgeInsets*>(Call<void*>(Name("GetOffsetPointer").c_str(), style, int32_t(2)));
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(padding, nullptr);
    hover->textColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    padding->left = 9;
    EXPECT_EQ(Native(style).hover.textColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(Native(style).padding.left, 9);

    // The setters take the address of a caller's value instead: state 6 is onActive and inset 3 is
    // overflow. The four insets differ, so reading 4 back from bottom also shows that the fields
    // keep their order.
    const GUIControlStyleState onActive{ObjectRef{42}, ColorRGBAf(1, 0, 0, 1)};
    Call<void>(Name("SetStateNative").c_str(), style, int32_t(6), &onActive);
    EXPECT_EQ(Native(style).onActive.background.instanceId, 42);
    const EdgeInsets overflow{1, 2, 3, 4};
    Call<void>(Name("SetOffsetNative").c_str(), style, int32_t(3), &overflow);
    EXPECT_EQ(Native(style).overflow.bottom, 4);
    EXPECT_EQ(Raised(), "");
    Call<void>(Name("ReleaseNative").c_str(), style);
}

TEST_F(GUIStyleBindingsTest, IndicesOutsideTheStatesAndInsetsRaiseBeforeAnythingIsRead)
{
    ScriptObjectPtr style = NewStyle();
    // Held by value, so the checks at the end compare with what the style was before the refused
    // calls.
    const GUIControlStyle before = Native(style);
    const GUIControlStyleState state;
    const EdgeInsets insets{5, 5, 5, 5};
    // The null receiver shows the order of the checks: with a bad index it still raises
    // IndexOutOfRangeException, not NullReferenceException, so the index is tested before the
    // style is looked up.
    for (ScriptObjectPtr receiver : {style, ScriptObjectPtr(nullptr)}) {
        // These values lie one step outside the valid range at either end: 0 to 7 for the states
        // here, 0 to 3 for the insets below.
        for (int32_t index : {-1, 8}) {
            Call<void*>(Name("GetStatePointer").c_str(), receiver, index);
            EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << index;
            Call<void>(Name("SetStateNative").c_str(), receiver, index, &state);
            EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << index;
        }
        for (int32_t index : {-1, 4}) {
            Call<void*>(Name("GetOffsetPointer").c_str(), receiver, index);
            EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << index;
            Call<void>(Name("SetOffsetNative").c_str(), receiver, index, &insets);
            EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << index;
        }
    }
    EXPECT_EQ(Native(style).padding.left, before.padding.left);
    EXPECT_EQ(Native(style).onFocused.textColor, before.onFocused.textColor);
    Call<void>(Name("ReleaseNative").c_str(), style);
}

TEST_F(GUIStyleBindingsTest, ACopyIsItsOwnAndANullOrReleasedStyleRaises)
{
    ScriptObjectPtr style = NewStyle();
    Call<void>(Name("set_name").c_str(), style, Text("button"));
    Call<void>(Name("set_fontSize").c_str(), style, int32_t(14));
    // The target is left without InitNative, since CopyNative itself gives it a record.
    ScriptObjectPtr copy = fake.NewObject(styleClass);
    Call<void>(Name("CopyNative").c_str(), copy, style);
    // Renaming the source after the copy is what proves independence: a shared record would make
    // the copy answer "label" instead of "button".
    Call<void>(Name("set_name").c_str(), style, Text("label"));
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("get_name").c_str(), copy)), "button");
    EXPECT_EQ(Call<int32_t>(Name("get_fontSize").c_str(), copy), 14);
    Call<void>(Name("ReleaseNative").c_str(), style);
    Call<void>(Name("ReleaseNative").c_str(), copy);
    // The script object of a released style still exists but has no record, so it must fail in the
    // same way as a null reference.
    for (ScriptObjectPtr receiver : {style, ScriptObjectPtr(nullptr)}) {
        Call<int32_t>(Name("get_alignment").c_str(), receiver);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
    }
}

TEST_F(GUIStyleBindingsTest, AStandaloneStateKeepsItsColourAndOnlyALiveTextureAsBackground)
{
    const std::string prefix = GUIStyleBindings::StatePrefix;
    ScriptObjectPtr state = fake.NewObject(stateClass);
    Call<void>((prefix + "InitNative").c_str(), state);
    ColorRGBAf colour;
    Call<void>((prefix + "GetTextColor").c_str(), state, &colour);
    EXPECT_EQ(colour, ColorRGBAf(0, 0, 0, 1));
    const ColorRGBAf blue(0, 0, 1, 1);
    Call<void>((prefix + "SetTextColor").c_str(), state, &blue);
    Call<void>((prefix + "GetTextColor").c_str(), state, &colour);
    EXPECT_EQ(colour, blue);

    // This pointer stays usable until the ReleaseNative below. Writing the id through it goes past
    // the setter, which lets the test plant an id that no object has.
    auto* record = static_cast<GUIControlStyleState*>(HandleStyle::RecordWord(state));
    record->background.instanceId = 12345;  // a texture that is gone
    EXPECT_EQ(Call<ScriptObjectPtr>((prefix + "get_background").c_str(), state), nullptr);
    // A live object of the wrong class. The setter must replace the planted 12345 with 0, so a
    // refused object clears the background and does not leave the old one in place.
    Entity* notATexture = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    Call<void>((prefix + "set_background").c_str(), state, WrapperOf(notATexture));
    EXPECT_EQ(record->background.instanceId, 0) << "an object of another class is not kept";
    EXPECT_EQ(Raised(), "");
    NativeObject::Destroy(notATexture);

    Call<void>((prefix + "ReleaseNative").c_str(), state);
    Call<void>((prefix + "GetTextColor").c_str(), state, &colour);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
