#pragma once
// The fixture of the wrapper and object-access tests: the script world of ScriptWorldTest with
// the object model's test classes registered (Widget, its subclass Gadget), the engine object
// base holding the wrapper's native pointer in its first field, an engine class "Widget" as
// the wrapper class of Widget and its subclasses, and the bridge's slots installed so that
// native objects keep wrappers. Script assets made for user classes resolve them.

#include <gtest/gtest.h>

#include "scripting/behaviour.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_wrapper.h"
#include "tests/objects/object_test_support.h"
#include "tests/scripting/script_world_fixture.h"

class ScriptObjectTest : public ScriptWorldTest {
protected:
    void RegisterMoreClasses() override
    {
        Widget::RegisterClass();
        Gadget::RegisterClass();
    }
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        pointerField = fake.AddField(engineObject, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointerField));
        widgetClass = EngineClass("Widget", engineObject);
        // The runtime names a class's assembly without its file extension: assets made for
        // user classes find their class under this name.
        ScriptCore::AssemblyNames names = core->GetAssemblyNames();
        names.emplace_back("User");
        core->SetAssemblyNames(names);
        core->Images().push_back(user);
        core->RebuildNativeClassIndex();
        InstallScriptBridgeSlots();
        reports.Clear();
    }
    void TearDown() override
    {
        ScriptWorldTest::TearDown();  // destroys the objects, which free their handles
        ClearScriptBridgeSlots();
    }

    template <typename T>
    static T* Make()
    {
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    ScriptFieldPtr pointerField = nullptr;
    ScriptClassPtr widgetClass = nullptr;
};
