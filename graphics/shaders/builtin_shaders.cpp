/*
 * Looks up two built-in shaders by name and keeps each pointer after the first success. A failed
 * lookup leaves the cache null, so the next call tries again.
 */
#include "graphics/shaders/builtin_shaders.h"

#include "graphics/shader.h"
#include "graphics/shaders/shader_shared_state.h"
#include "runtime/builtin_resources.h"

namespace {

Shader* defaultShader = nullptr;
Shader* quadShader = nullptr;

Shader* FindBuiltin(const char* name)
{
    const BuiltinResources* builtins = GetBuiltinResourceManager();
    if (builtins == nullptr)
        return nullptr;
    return static_cast<Shader*>(builtins->GetByName(&Shader::typeRecord, name));
}

}  // namespace

Shader* GetDefaultShader()
{
    if (defaultShader != nullptr)
        return defaultShader;
    defaultShader = FindBuiltin(DefaultShaderName);
    // Runs once per successful lookup, not on cached calls. Preparation comes first, so the
    // runtime handed out for sharing is the one the shader has afterwards.
    if (defaultShader != nullptr) {
        if (defaultShader->NeedsPreparation())
            defaultShader->EnsurePrepared();
        SetSharedShaderRuntime(defaultShader->GetRuntime());
    }
    return defaultShader;
}

Shader* GetCachedDefaultShader() { return defaultShader; }

void ForgetDefaultShader() { defaultShader = nullptr; }

Shader* GetQuadShader()
{
    if (quadShader == nullptr)
        quadShader = FindBuiltin(QuadShaderName);
    return quadShader;
}

void ForgetBuiltinShaders()
{
    defaultShader = nullptr;
    quadShader = nullptr;
}
