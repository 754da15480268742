#pragma once
// The fixture of the wrapper and object-access tests: the script world of ScriptWorldTest with
// the object model's test classes registered (Widget, its subclass Gadget) and a stand-in
// class under the script behaviour class id, the engine object base holding the wrapper's
// native pointer in its first field, an engine class "Widget" as the wrapper class of Widget
// and its subclasses, and the bridge's slots installed so that native objects keep wrappers.

#include <gtest/gtest.h>

#include "objects/script_class_slots.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_wrapper.h"
#include "tests/objects/object_test_support.h"
#include "tests/scripting/script_world_fixture.h"

// A native class under the behaviour class id, derived from a class that has a wrapper class.
class StandInBehaviour : public Widget {
public:
    static constexpr int32_t PersistentId = ScriptBehaviourClassId;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &Widget::typeRecord, "StandInBehaviour", PersistentId, &ConstructObject<StandInBehaviour>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    StandInBehaviour(MemoryLabel label, CreateMode mode) : Widget(label, mode) {}
};

class ScriptObjectTest : public ScriptWorldTest {
protected:
    void RegisterMoreClasses() override
    {
        Widget::RegisterClass();
        Gadget::RegisterClass();
        StandInBehaviour::RegisterClass();
    }
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        pointerField = fake.AddField(engineObject, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(pointerField));
        widgetClass = EngineClass("Widget", engineObject);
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
