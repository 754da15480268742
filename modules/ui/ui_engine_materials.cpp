/*
 * Returns the material kept in a slot, or makes one, trying each shader source only when the one
 * before it found nothing.
 */
#include "modules/ui/ui_engine_materials.h"

#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "objects/native_object.h"
#include "runtime/builtin_resources.h"

namespace {

Shader* BuiltinShader(const char* resourceName)
{
    const BuiltinResources* builtins = GetBuiltinResourceManager();
    // The lookup is given Shader's type record, which the downcast relies on.
    return builtins != nullptr ? static_cast<Shader*>(builtins->GetByName(&Shader::typeRecord, resourceName)) : nullptr;
}

}  // namespace

Material* UIEngineMaterialMadeOnce(UIEngineMaterial& slot, bool* made)
{
    // Cleared first, so that the early returns below report false.
    if (made != nullptr)
        *made = false;
    if (Material* kept = Material::FromInstanceId(slot.instanceId))
        return kept;
    Shader* shader = FindShaderByName(slot.shaderName);
    if (shader == nullptr)
        shader = BuiltinShader(slot.shaderResourceName);
    if (shader == nullptr)
        shader = GetDefaultShader();
    Material* material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
    // On failure the slot keeps its old id, so the next call tries again.
    if (material == nullptr)
        return nullptr;
    material->SetName(slot.materialName);
    slot.instanceId = NativeObject::InstanceIdOrZero(material);
    if (made != nullptr)
        *made = true;
    return material;
}
