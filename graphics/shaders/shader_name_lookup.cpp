/*
 * Finds shaders by name for general callers and for a shader's own preparation. FindShaderByName
 * asks the registry, then tries the current name of a superseded one. FindShaderForShader uses
 * that route while the dependency list is still being built and records what it finds; afterwards
 * it searches only the list, so later lookups stay within the recorded shaders.
 */
#include "graphics/shaders/shader_name_lookup.h"

#include <cstring>

#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"

namespace {

// Older names of shaders that content written under them still uses.
struct SupersededName {
    const char* oldName;
    const char* currentName;
};
constexpr SupersededName SupersededNames[] = {
    {"Diffuse", "Legacy/Diffuse"},
    {"Specular", "Legacy/Specular"},
    {"Bumped Diffuse", "Legacy/Bumped Diffuse"},
    {"Bumped Specular", "Legacy/Bumped Specular"},
    {"VertexLit", "Legacy/VertexLit"},
    {"Transparent/Diffuse", "Legacy/Transparent/Diffuse"},
    {"Transparent/Cutout/Diffuse", "Legacy/Transparent/Cutout/Diffuse"},
    {"Self-Illumin/Diffuse", "Legacy/Self-Illumin/Diffuse"},
    {"Reflective/Diffuse", "Legacy/Reflective/Diffuse"},
    {"Quads", "Internal/Quads"},
};

// Gives null for id 0, for an object that cannot be reached and for one that is not a shader, so
// the cast is only made on a checked type.
Shader* AsShader(int32_t instanceId)
{
    if (instanceId == 0)
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

}  // namespace

const char* MapSupersededShaderName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const SupersededName& pair : SupersededNames)
        if (std::strcmp(pair.oldName, name) == 0)
            return pair.currentName;
    return nullptr;
}

Shader* FindShaderByName(const char* name)
{
    ShaderNameRegistry* registry = GetShaderNameRegistry();
    if (registry == nullptr || name == nullptr)
        return nullptr;
    // The name as given goes first: a registered shader called "Diffuse" wins over
    // "Legacy/Diffuse".
    Shader* found = registry->Find(name);
    if (found == nullptr)
        if (const char* current = MapSupersededShaderName(name))
            found = registry->Find(current);
    return found;
}

Shader* FindShaderForShader(const char* name, DynamicArray<ObjectRef>& dependencies, bool resolved)
{
    if (name == nullptr)
        return nullptr;
    Shader* result = nullptr;
    if (resolved) {
        const char* current = MapSupersededShaderName(name);
        for (const ObjectRef& reference : dependencies) {
            Shader* candidate = AsShader(reference.instanceId);
            if (candidate == nullptr)
                continue;
            // Preparation comes before the name test, so candidates ahead of the match are
            // prepared too, even though they are not returned.
            if (candidate->NeedsPreparation())
                candidate->EnsurePrepared();
            // Both names are tested on each candidate, so list order decides: for "Diffuse", a
            // "Legacy/Diffuse" listed before "Diffuse" is returned, unlike in FindShaderByName.
            if (std::strcmp(candidate->GetName(), name) == 0 ||
                (current != nullptr && std::strcmp(candidate->GetName(), current) == 0)) {
                result = candidate;
                break;
            }
        }
    } else {
        result = FindShaderByName(name);
    }
    if (result == nullptr)
        return nullptr;
    if (result->NeedsPreparation())
        result->EnsurePrepared();
    // Only an unresolved list grows. The comparison is by instance id, so a shader reached under
    // both its old and current name is still listed once.
    if (!resolved) {
        bool held = false;
        for (const ObjectRef& reference : dependencies)
            held = held || reference.instanceId == result->GetInstanceId();
        if (!held)
            dependencies.PushBack(ObjectRef{result->GetInstanceId()});
    }
    return result;
}
