// The GUI control and drawing calls on the fake runtime, through their registered addresses, on
// display 0's state in a repaint: the table's size, a released style refused before anything is
// drawn, a null content warned about and drawn as nothing, a content's text and tooltip fields
// reaching the control, sizes written out through the style, and the built-in GUI object.

#include "modules/ui/bindings/gui_control_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/ui/bindings/gui_content_conversion.h"
#include "modules/ui/gui/gui_builtin_object.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "modules/ui/gui_control_style.h"
#include "runtime/builtin_resources.h"
#include "serialize/object_store.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// The fixture builds script classes for styles and contents, points one script style at a native
// style it owns, and puts display 0 into a repaint with the pointer at (15, 15). A test then
// changes the native style or fills a script content, makes a registered call, and looks at the
// raised exception, the reports, the written sizes or the state's tooltip. The last test also
// builds the built-in resources and a script-backed object for them. Icon size and built-in
// resources outlive a single call, so they are undone after use.
std::string Name(const char* call) { return std::string(GUIControlBindings::ClassPrefix) + call; }

class GUIControlBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        styleClass = EngineClass("GUIStyle", root);
        fake.AddField(styleClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        contentClass = EngineClass("GUIContent", root);
        const ScriptTypePtr stringType = ScriptFakeRuntime::TypeOf(fake.CoreClass("String"));
        // The fields take their names from the conversion's own constants, so the test class
        // follows any renaming there.
        textField = fake.AddField(contentClass, GUIContentConversion::TextField, stringType, 1);
        tooltipField = fake.AddField(contentClass, GUIContentConversion::TooltipField, stringType, 1);
        fake.AddField(contentClass, GUIContentConversion::ImageField, ScriptFakeRuntime::TypeOf(root), 1);
        core->RebuildNativeClassIndex();
        registered = GUIControlBindings::RegisterAll();
        ASSERT_TRUE(GUIState::Create(0));
        GUIState& state = *GUIState::At(0);
        InputEvent repaint;
        repaint.Init(0);
        repaint.type = InputEventType::Repaint;
        repaint.pointerPosition = Vector2f(15, 15);
        // The event must be in place before the clip stack is reset from it.
        state.SetEvent(repaint);
        state.clipStack.Reset(state.Event());
        style = fake.NewObject(styleClass);
        HandleStyle::SetRecordWord(style, &native);
        reports.Clear();
    }
    void TearDown() override
    {
        // The icon size is static and the icon test leaves (16, 0) in it, so it is put back here
        // rather than carried into the next test.
        GUIStyleResources::SetIconSize(Vector2f());
        // The record belongs to the fixture, so the script object is detached from it before the
        // fixture goes away.
        HandleStyle::SetRecordWord(style, nullptr);
        GUIState::Destroy(0);
        BindingTest::TearDown();
    }
    ScriptObjectPtr Content(const char* text, const char* tooltip)
    {
        ScriptObjectPtr content = fake.NewObject(contentClass);
        SetString(content, textField, text);
        SetString(content, tooltipField, tooltip);
        return content;
    }
    // Writes a new script string into a reference field. The address is the object's start plus
    // the field's offset, and the store goes through the runtime's own reference setter instead of
    // a plain memory write.
    void SetString(ScriptObjectPtr object, ScriptFieldPtr field, const char* text)
    {
        char* address = reinterpret_cast<char*>(object) + GetScriptRuntimeApi().FieldOffset(field);
        GetScriptRuntimeApi().SetFieldRef(object, address,
                                          static_cast<ScriptObjectPtr>(ScriptString::NewFromUtf8(text)));
    }

    // The record behind the script style. The style holds its address, not a copy, so a value a
    // test sets here is what the next call reads.
    GUIControlStyle native;
    ScriptObjectPtr style = nullptr;
    ScriptClassPtr styleClass = nullptr;
    ScriptClassPtr contentClass = nullptr;
    ScriptFieldPtr textField = nullptr;
    ScriptFieldPtr tooltipField = nullptr;
    uint32_t registered = 0;
};

// One of the 24 slots is the end mark, which leaves 23 calls. The style passed here is a fresh
// object whose record word was never set. The pointer lies inside the rect and the content has a
// tooltip, so a label that got past the style check would have left a mouse tooltip behind.
TEST_F(GUIControlBindingsTest, TheTableRegistersWholeAndAReleasedStyleIsRefusedBeforeDrawing)
{
    EXPECT_EQ(GUIControlBindings::Entries().size(), 24u);
    EXPECT_EQ(registered, 23u);
    const Rectf rect(10, 10, 50, 20);
    Call<void>(Name("DoLabel").c_str(), &rect, Content("text", "tip"), fake.NewObject(styleClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(GUIState::At(0)->mouseTooltip, nullptr) << "nothing ran before the check";
}

// The rect spans (10, 10) to (60, 30) and holds the pointer at (15, 15), so the label's repaint
// stores its tooltip. A null content differs from a null style record: it gives one warning and no
// exception.
TEST_F(GUIControlBindingsTest, AContentsFieldsReachTheControlAndANullContentIsWarnedAbout)
{
    const Rectf rect(10, 10, 50, 20);
    Call<void>(Name("DoLabel").c_str(), &rect, Content("Label", "Tip"), style);
    EXPECT_EQ(Raised(), "");
    ASSERT_NE(GUIState::At(0)->mouseTooltip, nullptr) << "the pointer lies over the label";
    EXPECT_EQ(*GUIState::At(0)->mouseTooltip, u"Tip");

    reports.Clear();
    Call<void>(Name("DoLabel").c_str(), &rect, ScriptObjectPtr(nullptr), style);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(reports.CountContaining({"GUI content is null"}), 1u);
}

// Both fixed sides decide the result alone: the padding of 1, 2, 3 and 4 adds nothing to 70 by 12,
// the minimum and maximum widths meet at 70, and a width of 5 leaves the height at 12. A null
// default font is accepted without an exception.
TEST_F(GUIControlBindingsTest, SizesAreWrittenOutThroughTheStyle)
{
    native.fixedWidth = 70;
    native.fixedHeight = 12;
    native.padding = EdgeInsets{1, 2, 3, 4};
    Vector2f size;
    Call<void>(Name("CalcSizeNative").c_str(), style, Content("", ""), &size);
    EXPECT_EQ(size, Vector2f(70, 12));
    float minimum = 0, maximum = 0;
    Call<void>(Name("CalcMinMaxWidth").c_str(), style, Content("", ""), &minimum, &maximum);
    EXPECT_EQ(minimum, 70.0f);
    EXPECT_EQ(maximum, 70.0f);
    EXPECT_EQ(Call<float>(Name("CalcHeight").c_str(), style, Content("", ""), 5.0f), 12.0f);
    Call<void>(Name("SetDefaultFont").c_str(), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), "");
}

// A size of (16, 0) switches the icon size off even though its width is set.
TEST_F(GUIControlBindingsTest, TheIconSizeReplacesAnImagesSizeOnlyWithBothSidesSet)
{
    const Vector2f icon(16, 8);
    Call<void>(Name("SetIconSizeNative").c_str(), &icon);
    EXPECT_TRUE(GUIStyleResources::HasIconSize());
    EXPECT_EQ(GUIStyleResources::GetIconSize(), icon);
    const Vector2f half(16, 0);
    Call<void>(Name("SetIconSizeNative").c_str(), &half);
    EXPECT_FALSE(GUIStyleResources::HasIconSize());
}

// The built-in resources' row of the GUI object, its script-backed object made in memory under
// the row's id as a load would make it, and a missing row's object refused without a repeated
// report until the table is built again.
TEST_F(GUIControlBindingsTest, TheBuiltinObjectIsTheSameScriptObjectOnEveryCallAndOnlyIndexZeroNamesIt)
{
    // Undoes the set-up below on every way out, an assertion's early return among them.
    struct Restore {
        // True only when this test created the store, so a store that was already there survives
        // the test.
        bool ownStore;
        bool madeResources = false;
        ~Restore()
        {
            // The resources go before the store, the reverse of the order in which they were made.
            if (madeResources)
                BuiltinResources::DestroyInstance();
            if (ownStore)
                ObjectStore::Destroy();
        }
    } restore{ObjectStore::Get() == nullptr ? ObjectStore::Create() != nullptr : false};
    // The test creates and destroys the instance itself, so it stops here if one already exists;
    // madeResources is still false then, and the existing one is left alone.
    ASSERT_EQ(GetBuiltinResourceManager(), nullptr);
    BuiltinResources::CreateInstance();
    restore.madeResources = true;
    InitializeBuiltinResources();
    const int32_t rowId = ObjectStore::Get()->InstanceIdOf(BuiltinResources::FilePath, 11100);
    ASSERT_NE(rowId, 0);

    for (int32_t call = 0; call < 2; ++call)
        EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetBuiltinObject").c_str()), nullptr);
    EXPECT_EQ(reports.CountContaining({GUIBuiltinObject::ResourceName, "cannot be loaded"}), 1u)
        << "a missing object is reported once";

    Entity* holder = MakeEntity("GUI skin holder");
    // Produced under the row's id, so that the lookup by that id finds this object in memory.
    auto* skin = static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, rowId, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(skin, nullptr);
    holder->AddComponentInternal(skin);
    skin->SetScriptFromClass(ScriptClassNamed("GUISkinScript"), nullptr);
    ASSERT_NE(skin->Instance(), nullptr);
    InitializeBuiltinResources();  // a new table looks again

    ScriptObjectPtr first = Call<ScriptObjectPtr>(Name("GetBuiltinObject").c_str());
    EXPECT_EQ(first, skin->Instance());
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetBuiltinObject").c_str()), first);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetBuiltinObjectAt").c_str(), int32_t(0)), first);
    EXPECT_EQ(Raised(), "");
    // Index 0 is the only valid one: the values just below and just above it raise, as does one
    // far beyond.
    for (const int32_t index : {-1, 1, 25}) {
        Call<ScriptObjectPtr>(Name("GetBuiltinObjectAt").c_str(), index);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << index;
    }
}

}  // namespace
