#pragma once
// The fixture of the class info, class query and script asset tests: the engine's start-up up
// to the message matrix with the scripting classes registered, the fake runtime installed, and
// a script core in slot 5 whose assembly 0 is a fake engine core assembly holding the classes
// the core class record names for the roles these tests use (the engine object base, the two
// script bases, the trait classes, the class queries, the checkers' event classes), and
// assembly 2 a user assembly. The common class table gets the fake core library's classes.
//
// The calling thread is recorded as the main thread while a test runs.
//
// Reports of the core class record's build (the entries these tests do not declare) are
// cleared before each test begins.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/threads/thread_identity.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

class ScriptWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        AddLibraries(options.libraries);
        options.registerClasses = [this] { RegisterMoreClasses(); };
        startup.Start(EngineTestStage::MessageMatrix, options);
        // The start-up's record of the main thread, which work that may not leave it tests.
        formerMainThread = GetMainThreadIdentity();
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        ASSERT_TRUE(fake.Install());

        root = fake.CoreClass("Object");
        engine = fake.AddImage("EngineCore");
        user = fake.AddImage("User");
        engineObject = EngineClass(CoreScriptClasses::EngineObjectBaseName, root);
        component = EngineClass("Component", engineObject);
        behaviour = EngineClass("Behaviour", component);
        behaviourBase = EngineClass("ScriptBehaviour", behaviour);
        secondBase = EngineClass("ScriptableAsset", engineObject);
        traitABase = EngineClass("EditorOnlyBase", behaviourBase);
        traitBAttribute = EngineClass("RunInEditModeAttribute", root);
        classQuery = EngineClass("ClassQuery", root);
        eventArgument = EngineClass("CoreEntry51", root);
        eventSource = EngineClass("CoreEntry55", root);
        peerArgument = EngineClass("CoreEntry63", root);
        hookedAttribute = EngineClass("RemoteCallAttribute", root);
        enumerator = fake.AddClass(fake.CoreImage(), "System.Collections", "IEnumerator", nullptr,
                                   ScriptFakeClassDeclaration{.isInterface = true});
        floatArray = fake.AddClass(fake.CoreImage(), "System", "Single[]", root);
        boxedInt = fake.AddClass(user, "", "BoxedInt", nullptr, ScriptFakeClassDeclaration{.isValueType = true});
        fake.AddField(boxedInt, "value", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
        DeclareClassQueries();

        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        core->SetAssemblyNames({"EngineCore.dll", "", "User.dll"});
        core->Images() = {engine, nullptr, user};
        CommonScriptClasses& common = core->CommonClasses();
        common.ClassWordRef(2) = enumerator;
        common.ClassWordRef(3) = root;
        common.ClassWordRef(9) = fake.CoreClass("Int32");
        common.ClassWordRef(23) = floatArray;
        ScriptCore::CoreClasses();
        core->RebuildNativeClassIndex();
        reports.Clear();
    }
    void TearDown() override
    {
        // The class caches are the process's and hold this test's fake classes: they go with the
        // fake world, as they go before an assembly reload.
        if (ScriptCore* live = ScriptCore::Get())
            DropClassCaches(live->CommonClasses());
        startup.Stop();
        SetMainThreadIdentity(formerMainThread);
    }

    // Further native classes of a test, registered after the libraries' classes.
    virtual void RegisterMoreClasses() {}
    // Libraries of the layers above scripting that a test adds after the scripting library.
    virtual void AddLibraries(std::vector<EngineTestLibrary>& libraries) { (void)libraries; }

    // The engine object base's field that holds a wrapper's native pointer, bound as the
    // wrapper offset, as the bridge binds it when it builds its class caches.
    ScriptFieldPtr BindWrapperPointerField()
    {
        const ScriptFieldPtr field =
            fake.AddField(engineObject, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(field));
        return field;
    }
    // A delayed-call scheduler in its global slot; the start-up's teardown destroys it.
    static DelayedCallScheduler* InstallDelayedCallScheduler()
    {
        auto* scheduler = static_cast<DelayedCallScheduler*>(
            ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);
        return scheduler;
    }

    ScriptClassPtr EngineClass(const char* name, ScriptClassPtr parent, const ScriptFakeClassDeclaration& declaration = {})
    {
        return fake.AddClass(engine, CoreScriptNamespaces::Engine, name, parent, declaration);
    }
    ScriptClassPtr UserClass(const char* name, ScriptClassPtr parent, const ScriptFakeClassDeclaration& declaration = {})
    {
        return fake.AddClass(user, "Game", name, parent, declaration);
    }
    // A method without body effects; parameters by class.
    ScriptMethodHandle AddMethod(ScriptClassPtr klass, const char* name, std::vector<ScriptClassPtr> parameters = {},
                                 ScriptClassPtr returns = nullptr, bool isStatic = false, ScriptFakeBody body = {})
    {
        ScriptFakeMethodDeclaration declaration;
        declaration.isStatic = isStatic;
        for (ScriptClassPtr parameter : parameters)
            declaration.parameters.push_back(ScriptFakeRuntime::TypeOf(parameter));
        declaration.returnType = returns != nullptr ? ScriptFakeRuntime::TypeOf(returns) : nullptr;
        declaration.body = body ? std::move(body) : ScriptFakeBody([](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            return nullptr;
        });
        return ScriptMethodHandles::FromMethod(fake.AddMethod(klass, name, std::move(declaration)));
    }
    // The class query methods of the core class record; each notes the class it was asked
    // about and answers the fixture's answer, or throws while queryThrows is set.
    void DeclareClassQueries()
    {
        ScriptWorldTest* self = this;
        const auto asked = [self](void** arguments, ScriptObjectPtr* exception) {
            self->queriedClass = ScriptClass::FromTypeObject(static_cast<ScriptObjectPtr>(arguments[0]));
            ++self->queryCalls;
            if (self->queryThrows)
                *exception = self->fake.NewException("System", "InvalidOperationException", "query failed");
            return !self->queryThrows;
        };
        AddMethod(classQuery, "Begin", {root}, nullptr, true);
        AddMethod(classQuery, "DefaultExecutionOrder", {root}, fake.CoreClass("Int32"), true,
                  [self, asked](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                      return asked(arguments, exception) ? self->Boxed(self->queryAnswer) : nullptr;
                  });
        AddMethod(classQuery, "RunsInEditMode", {root}, root, true,
                  [self, asked](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                      if (!asked(arguments, exception))
                          return nullptr;
                      return self->typeQueryObject != nullptr ? self->typeQueryObject
                                                              : ScriptClass::TypeObject(self->typeQueryAnswer);
                  });
        AddMethod(classQuery, "AllowsMultiple", {root}, root, true,
                  [self, asked](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                      return asked(arguments, exception) ? self->objectQueryAnswer : nullptr;
                  });
    }
    // A boxed 32-bit integer, as a method returns one.
    ScriptObjectPtr Boxed(int32_t value)
    {
        ScriptObjectPtr box = fake.NewObject(boxedInt);
        std::memcpy(ScriptLayoutBoxedValue(GetScriptObjectLayout(), box), &value, sizeof(value));
        return box;
    }
    size_t ReportsOfMode(uint32_t mode) const
    {
        size_t count = 0;
        for (const ReportCapture::Entry& entry : reports.Reports())
            count += entry.mode == mode ? 1 : 0;
        return count;
    }

    int32_t queryAnswer = 0;
    ScriptClassPtr typeQueryAnswer = nullptr;
    ScriptObjectPtr typeQueryObject = nullptr;  // answered in place of the type object when set
    ScriptObjectPtr objectQueryAnswer = nullptr;
    ScriptClassPtr queriedClass = nullptr;
    int32_t queryCalls = 0;
    bool queryThrows = false;

    uint32_t formerMainThread = 0;
    ReportCapture reports;
    EngineTestStartup startup;
    ScriptFakeRuntime fake;
    ScriptCore* core = nullptr;
    ScriptImagePtr engine = nullptr;
    ScriptImagePtr user = nullptr;
    ScriptClassPtr root = nullptr;
    ScriptClassPtr engineObject = nullptr;
    ScriptClassPtr component = nullptr;
    ScriptClassPtr behaviour = nullptr;
    ScriptClassPtr behaviourBase = nullptr;
    ScriptClassPtr secondBase = nullptr;
    ScriptClassPtr traitABase = nullptr;
    ScriptClassPtr traitBAttribute = nullptr;
    ScriptClassPtr classQuery = nullptr;
    ScriptClassPtr eventArgument = nullptr;
    ScriptClassPtr eventSource = nullptr;
    ScriptClassPtr peerArgument = nullptr;
    ScriptClassPtr hookedAttribute = nullptr;
    ScriptClassPtr enumerator = nullptr;
    ScriptClassPtr floatArray = nullptr;
    ScriptClassPtr boxedInt = nullptr;  // a value class of one slot stands for a boxed number
};
