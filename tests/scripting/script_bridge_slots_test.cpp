/*
 * Fills the tables of function pointers through which native code reaches scripts, calls them over
 * a fake script runtime and reads the effects back from that fake. The first two tests own their
 * runtime and install and clear the slots by hand. The later ones share a fixture that leaves
 * building the core script classes to the test, so a slot can be called both before and after
 * Build. The tables are reached through global getters, so whatever is installed stays in force
 * until UninstallScriptBridgeSlots runs.
 */
#include "scripting/script_bridge_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/services/service_slots.h"
#include "objects/camera_script_slots.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/transform/anchored_transform_script_slots.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "serialize/field_tree_builder.h"
#include "scripting/script_exception.h"
#include "tests/scripting/core_classes_fixture.h"
#include "tests/support/report_capture.h"

TEST(ScriptBridgeSlotsTest, FilledSlotsReachTheRuntimeAndClearingEmptiesThem)
{
    // The slots called below end in this fake runtime, so it must be installed before any of them
    // is used.
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    InstallScriptBridgeSlots();
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    EXPECT_NE(GetFieldTreeScriptSlots().ScriptInstanceRange, nullptr);

    // A null object is answered with the invalid handle, so there is nothing to free afterwards.
    EXPECT_EQ(bridge.NewPinnedHandle(nullptr), InvalidScriptGCHandle);
    void* text = bridge.NewString(u"h\u00e9llo");
    const ScriptGCHandle handle = bridge.NewPinnedHandle(text);
    EXPECT_EQ(bridge.HandleTarget(handle), text);
    bridge.FreeHandle(handle);
    // The length counts UTF-16 units, not bytes: the accented letter is one unit here, giving 5,
    // while the same text takes 6 bytes in UTF-8.
    uint32_t length = 0;
    const char16_t* units = bridge.StringChars(text, &length);
    ASSERT_EQ(length, 5u);
    EXPECT_EQ(units[1], u'\u00e9');

    // The pointer field is declared on Base but the wrapper is a Derived, so the checks below also
    // cover a field reached through inheritance.
    ScriptImagePtr image = fake.AddImage("User");
    ScriptClassPtr base = fake.AddClass(image, "Game", "Base", fake.CoreClass("Object"));
    ScriptFieldPtr pointer = fake.AddField(base, "native", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
    ScriptClassPtr derived = fake.AddClass(image, "Game", "Derived", base);
    ScriptObjectPtr wrapper = fake.NewObject(derived);
    const ScriptClassSlots& classes = GetScriptClassSlots();
    EXPECT_EQ(classes.ClassOfWrapper(wrapper), derived);
    EXPECT_TRUE(classes.IsSubclassOf(derived, base));
    EXPECT_STREQ(classes.ClassName(derived), "Derived");
    EXPECT_STREQ(GetScriptBridgeObjectSlots().ClassNamespace(derived), "Game");

    // The wrapper's native pointer sits where the layout record says.
    SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointer));
    // Only the address of this local matters: it is a recognisable pointer value to store and
    // compare.
    int native = 0;
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, &native);
    EXPECT_EQ(fake.FieldWord(wrapper, pointer), &native);
    // Detaching empties the native pointer field and leaves the script object itself in place, so
    // the field can still be read.
    GetScriptBridgeObjectSlots().DetachWrapper(wrapper);
    EXPECT_EQ(fake.FieldWord(wrapper, pointer), nullptr);

    // Uninstalling has to empty more than the bridge's own table: one slot is sampled from each of
    // five tables.
    UninstallScriptBridgeSlots();
    EXPECT_EQ(GetScriptBridgeSlots().NewPinnedHandle, nullptr);
    EXPECT_EQ(GetScriptClassSlots().ClassName, nullptr);
    EXPECT_EQ(GetScriptBridgeObjectSlots().DetachWrapper, nullptr);
    EXPECT_EQ(GetFieldTreeScriptSlots().ScriptInstanceRange, nullptr);
    EXPECT_EQ(GetCameraScriptSlots().Invoke, nullptr);
}

TEST(ScriptBridgeSlotsTest, DelegateCallPassesItsArgumentsAndAnswersTheException)
{
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    InstallScriptBridgeSlots();
    ScriptImagePtr image = fake.AddImage("User");
    ScriptClassPtr delegateClass = fake.AddClass(image, "", "Listener", fake.CoreClass("Object"));
    ScriptTypePtr text = ScriptFakeRuntime::TypeOf(fake.CoreClass("String"));
    ScriptFakeMethodDeclaration invoke;
    invoke.parameters = {text, ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")), text};
    std::string seen;
    bool fail = false;
    ScriptFakeRuntime* runtime = &fake;
    // Arguments arrive in two forms. A reference such as the text is the object pointer itself,
    // while a value type is a pointer to its bytes, which is why the integer is copied out and the
    // texts are only cast.
    invoke.body = [&](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        int32_t value = 0;
        std::memcpy(&value, arguments[1], sizeof(value));
        seen = ScriptString::ToStdString(static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(arguments[0]))) +
               std::to_string(value) +
               ScriptString::ToStdString(static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(arguments[2])));
        // A raise is reported by writing the exception through the out-parameter; the slot then
        // hands that object back as its result.
        if (fail)
            *exception = runtime->NewException("System", "InvalidOperationException", "listener failed");
        return nullptr;
    };
    fake.AddMethod(delegateClass, "Invoke", invoke);
    ScriptObjectPtr delegate = fake.NewObject(delegateClass);

    ReportCapture reports;
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    // Null means that no exception was raised. The body joins its arguments in order, so "a", 7
    // and "b" give "a7b", and a swapped pair would show.
    EXPECT_EQ(bridge.InvokeTextIntTextDelegate(delegate, "a", 7, "b"), nullptr);
    EXPECT_EQ(seen, "a7b");
    // The registered body holds this flag by reference, so setting it changes the next call
    // without declaring the method again.
    fail = true;
    void* exception = bridge.InvokeTextIntTextDelegate(delegate, "c", 8, "d");
    EXPECT_EQ(fake.ClassNameOf(static_cast<ScriptObjectPtr>(exception)), "InvalidOperationException");
    // The caller logs it, not the call.
    EXPECT_EQ(reports.Count(), 0u);
    // Without an invoke method of that shape nothing runs, and the error says so.
    EXPECT_EQ(bridge.InvokeTextIntTextDelegate(fake.NewObject(fake.CoreClass("Object")), "e", 9, "f"), nullptr);
    // The null result looks just like a successful call, so this single report is the only sign
    // that nothing ran.
    EXPECT_EQ(reports.Count(), 1u);
    UninstallScriptBridgeSlots();
}

// ---- slots over the core script classes ----

namespace {

// Adds the filled slots to the core class fixture. Build is not called here: a test must call it
// before it expects a slot to reach a core class.
class ScriptBridgeCoreSlotsTest : public CoreClassesFixture {
protected:
    void SetUp() override
    {
        CoreClassesFixture::SetUp();
        InstallScriptBridgeSlots();
    }
    void TearDown() override
    {
        // The base tears down while the slots are still filled, and they are emptied last.
        CoreClassesFixture::TearDown();
        UninstallScriptBridgeSlots();
    }
};

// Raises from a plain function because ScriptNativeCall takes its target as a template argument.
// The percent signs are deliberate: used as a format, the text would make %s read an argument
// nobody passed.
void ThrowThroughSlot()
{
    GetScriptBridgeObjectSlots().ThrowViaCore("100% of \"%s\" is taken as it is");
}

}  // namespace

TEST_F(ScriptBridgeCoreSlotsTest, ThrowViaCoreRaisesTheEngineExceptionWithTheTextUnformatted)
{
    Build();
    // The exception does not travel into the test as a C++ one; it is left pending in the fake,
    // from where it is taken next.
    ScriptNativeCall<&ThrowThroughSlot>::Call();
    ScriptExceptionPtr exception = fake.TakePendingException();
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(fake.ClassNameOf(exception), "EngineException");
    EXPECT_EQ(fake.ExceptionMessage(exception), "100% of \"%s\" is taken as it is");
}

TEST_F(ScriptBridgeCoreSlotsTest, AnchoredTransformNotificationGetsTheWrapperAndItsRaiseIsLoggedWithTheObject)
{
    // The script core itself stands in for the transform: any native object has a wrapper.
    ScriptClassPtr base = ClassNamed("Engine.Core", "EngineObject");
    ScriptFieldPtr pointer = fake.AddField(base, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
    // Set before the wrapper is bound, since the native pointer is kept at this offset within the
    // script object.
    SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointer));
    const auto notify = GetAnchoredTransformScriptSlots().InvokeNotify;
    ASSERT_NE(notify, nullptr);
    ScriptClassPtr transformClass = fake.AddClass(engineImage, "Game", "Transform", base);
    ScriptObjectPtr wrapper = ScriptObject::NewBound(transformClass, core);
    ASSERT_NE(wrapper, nullptr);
    notify(wrapper);  // before the core classes are built: nothing runs

    std::vector<void*> seen;
    bool raise = false;
    std::map<int32_t, ScriptFakeMethodDeclaration> declared;
    // The entry declared under 79 is the one the notify slot must reach. Its body holds the raise
    // flag by reference, so one declaration serves both the quiet and the failing call.
    declared[79] = Static({objectType}, [&](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        seen.push_back(arguments[0]);
        if (raise)
            *exception = fake.NewException("System", "InvalidOperationException", "listener failed");
        return nullptr;
    });
    Build(std::move(declared));
    notify(wrapper);
    EXPECT_EQ(seen, std::vector<void*>{wrapper});
    EXPECT_EQ(reports.Count(), 0u);

    raise = true;
    notify(wrapper);
    // Unlike the delegate slot, this one logs the exception itself. It is given only the wrapper,
    // so the id of the native object has to be found through it.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
    EXPECT_EQ(reports.Reports()[0].context, core->GetInstanceId());
}

TEST_F(ScriptBridgeCoreSlotsTest, CameraCallbacksGetTheCameraWrapperEachThroughItsOwnMethod)
{
    // The script core stands in for the camera, with a wrapper of a camera class.
    ScriptClassPtr base = ClassNamed("Engine.Core", "EngineObject");
    ScriptFieldPtr pointer = fake.AddField(base, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
    SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointer));
    const auto invoke = GetCameraScriptSlots().Invoke;
    ASSERT_NE(invoke, nullptr);
    // The camera slot takes the native object, not the wrapper, so it must find this bound wrapper
    // by itself.
    ScriptObjectPtr wrapper = ScriptObject::NewBound(fake.AddClass(engineImage, "Game", "Camera", base), core);
    ASSERT_NE(wrapper, nullptr);
    invoke(CameraScriptCallback::PreRender, core);  // before the core classes are built: nothing runs

    std::vector<std::pair<int32_t, void*>> seen;
    std::map<int32_t, ScriptFakeMethodDeclaration> declared;
    // Each body notes its own key, copied into the lambda because the loop variable changes, so
    // the record shows which method ran as well as its argument.
    for (const int32_t word : {25, 27, 29})
        declared[word] = Static({objectType}, [&seen, word](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            seen.emplace_back(word, arguments[0]);
            return nullptr;
        });
    Build(std::move(declared));
    invoke(CameraScriptCallback::PreCull, core);
    invoke(CameraScriptCallback::PostRender, core);
    invoke(CameraScriptCallback::PreRender, core);
    // The calls are PreCull, PostRender, PreRender, which gives 25, 29, 27. Calling out of numeric
    // order makes a swapped mapping visible.
    const std::vector<std::pair<int32_t, void*>> expected = {{25, wrapper}, {29, wrapper}, {27, wrapper}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(reports.Count(), 0u);
    // A null camera is ignored: the record stays at the three earlier calls.
    invoke(CameraScriptCallback::PreCull, nullptr);
    EXPECT_EQ(seen.size(), 3u);
}
