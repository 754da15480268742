// Engine.Core.Shader's instance members and its two lookups by name. The global members are
// shader_global_bindings.cpp's.

#include <cstdint>
#include <string>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_runtime.h"
#include "runtime/builtin_resources.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// A null name or an absent registry gives null, not an exception, so a script sees both as a
// shader that was not found.
ScriptObjectPtr Find(ScriptStringArg name)
{
    const ShaderNameRegistry* registry = GetShaderNameRegistry();
    if (registry == nullptr || name.IsNull())
        return nullptr;
    const std::string text = name.ToStdString();
    // The name is passed as a C string, so one with an embedded zero character is looked up only
    // as far as that character. The local string keeps the characters alive during the lookup.
    return Binding::WrapperOf(registry->Find(text.c_str()));
}

// Searches the built-in resources by type and name; the shader name registry used by Find is not
// consulted.
ScriptObjectPtr FindBuiltin(ScriptStringArg name)
{
    const BuiltinResources* resources = GetBuiltinResourceManager();
    if (resources == nullptr || name.IsNull())
        return nullptr;
    return Binding::WrapperOf(resources->GetByName(&Shader::typeRecord, name.ToStdString()));
}

// ThisOrThrow yields a reference, so a receiver that is no live shader raises before the member is
// called. The same holds for the other instance calls below.
bool IsSupported(ScriptObjectPtr self) { return ThisOrThrow<Shader>(self).IsSupported(); }
int32_t GetMaximumLod(ScriptObjectPtr self) { return ThisOrThrow<Shader>(self).GetMaximumLOD(); }
void SetMaximumLod(ScriptObjectPtr self, int32_t value) { ThisOrThrow<Shader>(self).SetMaximumLOD(value); }

// A shader not prepared yet has no runtime: it reads as the defaults a runtime starts with.
int32_t GetRenderQueue(ScriptObjectPtr self)
{
    const ShaderRuntime* runtime = ThisOrThrow<Shader>(self).GetRuntime();
    return runtime != nullptr ? runtime->renderQueue : DefaultRenderQueue;
}
// Reads 0 both for an unprepared shader and for a runtime whose value is 0, so a script cannot
// tell the two apart.
int32_t GetTagMode(ScriptObjectPtr self)
{
    const ShaderRuntime* runtime = ThisOrThrow<Shader>(self).GetRuntime();
    return runtime != nullptr ? runtime->modeTagValue : 0;
}

// Each string is the script-side name its function is bound under, so the two must change
// together. The end mark stays last, and new entries go before it.
const NativeCallBinding Calls[] = {
    BindNativeCall<&Find>("Engine.Core.Shader::Find"),
    BindNativeCall<&FindBuiltin>("Engine.Core.Shader::FindBuiltin"),
    BindNativeCall<&IsSupported>("Engine.Core.Shader::IsSupported"),
    BindNativeCall<&GetMaximumLod>("Engine.Core.Shader::GetMaximumLod"),
    BindNativeCall<&SetMaximumLod>("Engine.Core.Shader::SetMaximumLod"),
    BindNativeCall<&GetRenderQueue>("Engine.Core.Shader::GetRenderQueue"),
    BindNativeCall<&GetTagMode>("Engine.Core.Shader::GetTagMode"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::ShaderEntries() { return Calls; }
