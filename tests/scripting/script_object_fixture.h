#pragma once
// The fixture of the wrapper and object-access tests: the script world of ScriptWorldTest with
// the object model's test classes registered (Widget, its subclass Gadget), the engine object
// base holding the wrapper's native pointer in its first field, an engine class "Widget" as
// the wrapper class of Widget and its subclasses, and the bridge's slots installed so that
// native objects keep wrappers. Script assets made for user classes resolve them. A delayed
// call scheduler stands in its global slot; the global run flag is cleared after each test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/global_manager_table.h"
#include "scripting/behaviour.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_wrapper.h"
#include "tests/objects/entity_test_support.h"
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
        pointerField = BindWrapperPointerField();
        widgetClass = EngineClass("Widget", engineObject);
        // The runtime names a class's assembly without its file extension: assets made for
        // user classes find their class under this name.
        ScriptCore::AssemblyNames names = core->GetAssemblyNames();
        names.emplace_back("User");
        core->SetAssemblyNames(names);
        core->Images().push_back(user);
        core->RebuildNativeClassIndex();
        InstallScriptBridgeSlots();
        scheduler = InstallDelayedCallScheduler();
        reports.Clear();
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        ScriptWorldTest::TearDown();  // destroys the objects, which free their handles
        UninstallScriptBridgeSlots();
    }

    template <typename T>
    static T* Make()
    {
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    // A user class whose parameterless methods of these names log their name.
    ScriptClassPtr Script(const char* name, ScriptClassPtr base, std::vector<std::string> methods = {})
    {
        const ScriptClassPtr klass = UserClass(name, base);
        for (const std::string& method : methods)
            AddMethod(klass, method.c_str(), {}, nullptr, false, [this, method](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                log.push_back(method);
                return nullptr;
            });
        return klass;
    }
    static Entity* MakeEntity(bool active = true)
    {
        Entity* entity = Make<Entity>();
        EntityTestAccess::SetActiveSelf(*entity, active);
        return entity;
    }
    // A behaviour bound to the class (null: none), on the entity when one is given.
    static Behaviour* BehaviourOf(ScriptClassPtr klass, Entity* entity = nullptr)
    {
        Behaviour* behaviour = Make<Behaviour>();
        if (klass != nullptr)
            behaviour->SetScriptFromClass(klass, nullptr);
        if (entity != nullptr)
            entity->AddComponentInternal(behaviour);
        return behaviour;
    }

    ScriptFieldPtr pointerField = nullptr;
    ScriptClassPtr widgetClass = nullptr;
    DelayedCallScheduler* scheduler = nullptr;
    std::vector<std::string> log;
};
