/*
 * Keeps the runtime that shaders can share and the global level-of-detail limit, and fills the
 * service slots through which the runtime and pass layers call back into this one. A changed limit
 * is stored first and then applied by having the runtime of each shader found choose its
 * sub-shaders again. InstallShaderServices must run before the runtime layer uses its slots, which
 * start out null.
 */
#include "graphics/shaders/shader_shared_state.h"

#include <climits>

#include "core/containers/dynamic_array.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_reevaluation.h"
#include "graphics/shaders/shader_runtime.h"
#include "objects/instance_id_map.h"

namespace {

// Several shaders may point at this one object; DestroySharedShaderRuntime is where it is deleted,
// after they let go.
ShaderRuntime* sharedRuntime = nullptr;
int32_t globalMaximumLOD = INT32_MAX;
bool globalMaximumLODSet = false;

// A shader's runtime found by name for another shader's fallback, use-pass or dependency.
const ShaderRuntime* FindRuntime(const Shader* context, const char* name, bool* found)
{
    *found = false;
    // Stands in for the dependency list when there is no context, and is passed as not resolved.
    DynamicArray<ObjectRef> scratch(LabelTempThread);
    Shader* shader = context != nullptr
                         ? FindShaderForShader(name, const_cast<Shader*>(context)->GetDependencies(),
                                               context->AreDependenciesResolved())
                         : FindShaderForShader(name, scratch, false);
    if (shader == nullptr)
        return nullptr;
    *found = true;
    return shader->GetRuntime();
}

// Returns the first pass of the default shader's active sub-shader, or null as soon as one link of
// that chain is missing. No reference is added for the caller.
ShaderPassRuntime* DefaultPass()
{
    const Shader* shader = GetDefaultShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    const SubShaderRuntime* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    return subShader != nullptr && !subShader->passes.empty() ? subShader->passes[0] : nullptr;
}

}  // namespace

ShaderRuntime* GetSharedShaderRuntime() { return sharedRuntime; }

void SetSharedShaderRuntime(ShaderRuntime* runtime) { sharedRuntime = runtime; }

// Only the first call after start or shut-down resets the limit; later calls leave a value stored
// by SetGlobalMaximumLOD alone.
void InitGlobalMaximumLOD()
{
    if (globalMaximumLODSet)
        return;
    globalMaximumLOD = INT32_MAX;
    globalMaximumLODSet = true;
}

int32_t GetGlobalMaximumLOD() { return globalMaximumLOD; }

void SetGlobalMaximumLOD(int32_t value)
{
    if (value == globalMaximumLOD)
        return;
    // Stored before the loop, so that a choice asking GetGlobalMaximumLOD through its service slot
    // sees the new limit. It is kept even when there is no id map to find shaders with.
    globalMaximumLOD = value;
    if (InstanceIdMap::Get() == nullptr)
        return;
    DynamicArray<NativeObject*> shaders(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(Shader::typeRecord, shaders, false);
    for (NativeObject* object : shaders)
        if (ShaderRuntime* runtime = static_cast<Shader*>(object)->GetRuntime())
            runtime->ChooseSubShaders(nullptr);
}

void DestroySharedShaderRuntime()
{
    ClearShaderReevaluationLists();
    // Every shader still sharing it lets go, so that none frees it again when destroyed.
    if (sharedRuntime != nullptr && InstanceIdMap::Get() != nullptr) {
        DynamicArray<NativeObject*> shaders(LabelTempThread);
        InstanceIdMap::FindObjectsOfType(Shader::typeRecord, shaders, false);
        for (NativeObject* object : shaders) {
            Shader* shader = static_cast<Shader*>(object);
            if (shader->GetRuntime() == sharedRuntime) {
                shader->SetRuntime(nullptr);
                shader->ClearTypedPass();
            }
        }
    }
    // Does not depend on the id map, so the default shader lets go even when the loop above was
    // skipped.
    if (Shader* shader = GetCachedDefaultShader())
        if (shader->GetRuntime() == sharedRuntime)
            shader->SetRuntime(nullptr);
    delete sharedRuntime;
    sharedRuntime = nullptr;
    // Lets the next InitGlobalMaximumLOD restore INT32_MAX; until then the getter still returns
    // the last limit.
    globalMaximumLODSet = false;
    ForgetBuiltinShaders();
}

// Both records are held by reference, so these assignments change what the other layers see; a
// repeated call writes the same pointers.
void InstallShaderServices()
{
    ShaderRuntimeServices& runtime = GetShaderRuntimeServices();
    runtime.FindRuntime = &FindRuntime;
    runtime.GetGlobalMaximumLOD = &GetGlobalMaximumLOD;
    ShaderPassServices& binding = GetShaderPassServices();
    binding.GetDefaultPass = &DefaultPass;
    binding.QueueReevaluation = &QueueShaderReevaluation;
    binding.QueueReset = &QueueShaderReset;
}
