#pragma once
// Test helper: Mono started the way the runtime start does it, up to the root domain, and
// assemblies loaded from their files through the table. Mono starts once per process.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory/memory_label.h"
#include "objects/object_system.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_core.h"

// The runtime scans native stacks conservatively. A frame that has returned leaves its words
// below the stack pointer, and a later frame that covers them without writing every slot (an
// optimised build leaves such gaps) shows them to a collection as references, so what the test
// dropped may live on. Called from a small frame before a collection that must free what
// earlier frames made, this clears them.
[[gnu::noinline]] inline void ZeroDeadStack()
{
    char area[64 * 1024];
    explicit_bzero(area, sizeof(area));
}

// Runs the call in a frame of its own, which ZeroDeadStack can clear once it returned: a lambda
// written in a test body is otherwise inlined into the body's frame, which stays live.
template <class Call>
[[gnu::noinline]] void InFrameOfItsOwn(Call&& call)
{
    call();
}

// Installs the adapter and runs the set-up steps with the compiled script folder as the
// search path; false when the runtime or its root domain does not come up.
inline bool StartMonoForTests(const std::string& scriptFolder, const char* domainName)
{
    if (!MonoScriptRuntimeInstall())
        return false;
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    api.SetDirectories("/usr/lib", "/etc");
    api.SetAssemblySearchPath(scriptFolder.c_str());
    api.LoadConfiguration(0);
    api.EnableDebugInformation(1);
    const char* none[] = {""};
    api.ParseOptions(0, none, 0);
    return api.CreateRootDomain(domainName, "v4.0.30319") != nullptr;
}

// The image of the assembly in the file; null when it does not open or load.
inline ScriptImagePtr LoadTestAssembly(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    int32_t status = -1;
    ScriptImagePtr image =
        api.OpenImageFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0, path.c_str());
    if (image == nullptr || status != 0)
        return nullptr;
    ScriptAssemblyPtr assembly = api.LoadAssemblyFromImage(image, path.c_str(), &status, 0);
    api.CloseImage(image);
    return assembly != nullptr && status == 0 ? api.AssemblyImage(assembly) : nullptr;
}

// A script core over the core assembly's image and, when given, one user assembly's image after
// it, its core and common class tables built as an assembly load leaves them; the caller
// destroys it.
inline ScriptCore* MakeScriptCoreOverImages(ScriptImagePtr core, ScriptImagePtr user = nullptr,
                                            const char* userAssembly = nullptr)
{
    auto* scriptCore = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
    if (scriptCore == nullptr)
        return nullptr;
    scriptCore->Images().assign(1, core);
    ScriptCore::AssemblyNames names;
    names.emplace_back(ScriptCore::CoreAssemblyName);
    if (user != nullptr) {
        scriptCore->Images().push_back(user);
        names.emplace_back(userAssembly);
    }
    scriptCore->SetAssemblyNames(std::move(names));
    CoreScriptClasses::Build();
    scriptCore->BuildCommonClasses();
    return scriptCore;
}

// The core assembly's image alone.
inline ScriptCore* MakeScriptCoreOverCoreImage(ScriptImagePtr core) { return MakeScriptCoreOverImages(core); }

// A new data folder below /tmp whose assembly folder holds copies of the named files of the
// compiled script folder, as a player's data folder holds them; empty when it cannot be made.
// The caller removes it.
inline std::string MakeScriptDataFolder(const std::string& scriptFolder, std::initializer_list<std::string> names)
{
    char buffer[] = "/tmp/engine_script_data_XXXXXX";
    if (mkdtemp(buffer) == nullptr)
        return "";
    const std::string data = buffer;
    const std::string scripts = data + "/" + ScriptAssemblyLoading::AssemblyFolder;
    std::error_code error;
    std::filesystem::create_directory(scripts, error);
    for (const std::string& name : names)
        std::filesystem::copy_file(scriptFolder + "/" + name, scripts + "/" + name, error);
    return error ? "" : data;
}
