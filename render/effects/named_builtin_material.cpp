#include "render/effects/named_builtin_material.h"

#include <cstring>

#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_lookup.h"

Material* NamedBuiltinMaterial::Get()
{
    // The id may name another object once the kept material is gone: check its shader.
    if (Material* material = Material::FromInstanceId(materialId)) {
        const Shader* shader = material->GetShader();
        if (shader != nullptr && std::strcmp(shader->GetName(), shaderName) == 0)
            return material;
    }
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
    materialId = material != nullptr ? material->GetInstanceId() : 0;
    return material;
}
