#include "scripting/script_bridge_slots.h"

#include <gtest/gtest.h>

#include "core/services/service_slots.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "platform/script_fake/script_fake_runtime.h"

TEST(ScriptBridgeSlotsTest, FilledSlotsReachTheRuntimeAndClearingEmptiesThem)
{
    ScriptFakeRuntime fake;
    ASSERT_TRUE(fake.Install());
    InstallScriptBridgeSlots();
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();

    EXPECT_EQ(bridge.NewPinnedHandle(nullptr), InvalidScriptGCHandle);
    void* text = bridge.NewString(u"h\u00e9llo");
    const ScriptGCHandle handle = bridge.NewPinnedHandle(text);
    EXPECT_EQ(bridge.HandleTarget(handle), text);
    bridge.FreeHandle(handle);
    uint32_t length = 0;
    const char16_t* units = bridge.StringChars(text, &length);
    ASSERT_EQ(length, 5u);
    EXPECT_EQ(units[1], u'\u00e9');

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
    int native = 0;
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, &native);
    EXPECT_EQ(fake.FieldWord(wrapper, pointer), &native);
    GetScriptBridgeObjectSlots().DetachWrapper(wrapper);
    EXPECT_EQ(fake.FieldWord(wrapper, pointer), nullptr);

    ClearScriptBridgeSlots();
    EXPECT_EQ(GetScriptBridgeSlots().NewPinnedHandle, nullptr);
    EXPECT_EQ(GetScriptClassSlots().ClassName, nullptr);
    EXPECT_EQ(GetScriptBridgeObjectSlots().DetachWrapper, nullptr);
}
