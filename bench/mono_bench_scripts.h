#pragma once
// Start-up for the scripted benchmarks: the object system with the classes scripts reach, and
// Mono started the way the player starts it: the core assembly and one user
// assembly from the benchmark's compiled script folder (ENGINE_BENCH_SCRIPT_DIR), the script
// core over the core image, the wrappers' native pointer offset and the bridge slots.

#include <string>

#include "core/containers/common_string_set.h"
#include "core/startup/module_callbacks.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_wrapper.h"
#include "scripting/scripting_classes.h"
#include "tests/platform/mono/mono_test_runtime.h"

// The object system with the core, runtime and scripting classes registered and initialised,
// as the scripted benchmarks need it before Mono starts; a benchmark's further classes
// (registerMore) join them before the registry is finalised.
inline void StartScriptingObjectSystem(void (*registerMore)() = nullptr)
{
    CommonStringSet::Create();
    ObjectSystem::Startup();
    RegisterCoreClasses();
    RegisterRuntimeClasses();
    RegisterScriptingClasses();
    if (registerMore != nullptr)
        registerMore();
    TypeRegistry::Finalise();
    MessageTable::Get().Initialise(NativeObject::typeRecord);
    GlobalManagerTable::InitialiseSlotTypes();
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
    TypeRegistry::RunInitialise();
    TypeRegistry::RunPostInitialise();
    MessageTable::Get().BuildMatrix();
}

// The user assembly's image; null when a step fails, with the reason in failure.
inline ScriptImagePtr StartMonoWithBenchAssembly(const char* domainName, const char* userAssembly,
                                                 const char*& failure)
{
    failure = "the script runtime did not start";
    if (!StartMonoForTests(ENGINE_BENCH_SCRIPT_DIR, domainName))
        return nullptr;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    ScriptImagePtr core = LoadTestAssembly(std::string(ENGINE_BENCH_SCRIPT_DIR) + "/" + ScriptCore::CoreAssemblyName);
    ScriptImagePtr user = LoadTestAssembly(std::string(ENGINE_BENCH_SCRIPT_DIR) + "/" + userAssembly);
    failure = "the script assemblies did not load";
    if (core == nullptr || user == nullptr || MakeScriptCoreOverCoreImage(core) == nullptr)
        return nullptr;
    ScriptClassPtr engineObject = CoreScriptClasses::Current()->EngineObjectBase();
    SetScriptWrapperNativePointerOffset(api.FieldOffset(api.FieldByName(engineObject, "nativePointer")));
    InstallScriptBridgeSlots();
    return user;
}
