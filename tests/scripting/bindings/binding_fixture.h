#pragma once
// The fixture of the core binding files on the fake runtime: the script behaviour world
// (scripting/script_behaviour_fixture.h) with the engine classes the bindings hand out
// (Entity, Transform, the engine exception, the asynchronous operation and the coroutine), the
// core string class in the common table, a tag and layer manager in its slot, and every core
// binding file registered. Calls go through the registered addresses, as the runtime calls
// them, so every raise ends at its boundary as a pending exception.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/tag_layer_manager.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "tests/scripting/script_behaviour_fixture.h"

class BindingTest : public ScriptBehaviourTest {
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        entityClass = EngineClass("Entity", engineObject);
        transformClass = EngineClass("Transform", component);
        EngineClass("EngineException", fake.CoreClass("Exception"));
        asyncOperationClass = EngineClass("AsyncOperation", root);
        fake.AddField(asyncOperationClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        coroutineClass = EngineClass("Coroutine", root);
        fake.AddField(coroutineClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->CommonClasses().ClassWordRef(4) = fake.CoreClass("String");
        // The runtime names a class's assembly without its file extension: script assets made
        // for user classes find their class under this name.
        ScriptCore::AssemblyNames names = core->GetAssemblyNames();
        names.emplace_back("User");
        core->SetAssemblyNames(names);
        core->Images().push_back(user);
        CoreScriptClasses::Build();
        core->RebuildNativeClassIndex();

        tags = static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(tags, nullptr);
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, tags);

        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        reports.Clear();
    }
    void TearDown() override
    {
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(tags);
        ScriptBehaviourTest::TearDown();
    }

    // The registered function of the name, called with the arguments as the runtime passes them.
    template <class Result, class... Arguments>
    Result Call(const char* name, Arguments... arguments)
    {
        const void* address = fake.FindInternalCall(name);
        EXPECT_NE(address, nullptr) << name << " is not registered";
        if (address == nullptr) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        using Function = Result (*)(Arguments...);
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }

    // "Class: message" of the exception the last call left pending, "" when none; clears it.
    std::string Raised()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        if (exception == nullptr)
            return "";
        return fake.ClassNameOf(exception) + ": " + fake.ExceptionMessage(exception);
    }
    // The class name alone of the pending exception, "" when none; clears it.
    std::string RaisedKind()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        return exception != nullptr ? fake.ClassNameOf(exception) : "";
    }

    ScriptStringArg Text(const char* utf8)
    {
        ScriptStringArg arg;
        arg.Set(ScriptString::NewFromUtf8(utf8));
        return arg;
    }
    static ScriptStringArg NullText() { return ScriptStringArg{}; }
    static std::string TextOf(ScriptStringPtr string)
    {
        return string != nullptr ? ScriptString::ToStdString(string) : "<null>";
    }
    ScriptObjectPtr TypeOf(ScriptClassPtr klass) { return ScriptClass::TypeObject(klass); }
    // The type's handle, as a script passes it where a call takes the handle rather than the type.
    static const void* TypeHandleOf(ScriptClassPtr klass) { return ScriptClass::Type(klass); }
    static ScriptObjectPtr WrapperOf(NativeObject* object) { return ScriptObject::GetOrCreateWrapper(object); }

    // A wrapper of the class bound to nothing: what a script holds after its object was destroyed.
    ScriptObjectPtr DeadWrapper(ScriptClassPtr klass) { return fake.NewObject(klass); }

    ScriptClassPtr entityClass = nullptr;
    ScriptClassPtr transformClass = nullptr;
    ScriptClassPtr asyncOperationClass = nullptr;
    ScriptClassPtr coroutineClass = nullptr;
    TagLayerManager* tags = nullptr;
};
