#pragma once
// Mono started for a benchmark the way the player starts it: the core assembly and one user
// assembly from the benchmark's compiled script folder (ENGINE_BENCH_SCRIPT_DIR), the script
// core over the core image, the wrappers' native pointer offset and the bridge slots.

#include <string>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_test_runtime.h"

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
