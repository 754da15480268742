#include "modules/ui/canvas/ui_canvas_default_materials.h"

#include <cstdint>

#include "graphics/materials/material.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shader.h"
#include "objects/native_object.h"
#include "runtime/builtin_resources.h"

namespace {

// Kept by instance id, so that a material destroyed anyway is made again rather than read
// through a dangling pointer; the engine's own materials are never unloaded as unused.
struct DefaultMaterial {
    const char* shaderName;
    const char* shaderResourceName;
    const char* materialName;
    int32_t instanceId = 0;
};

DefaultMaterial image{UICanvasDefaultMaterials::ImageShaderName, UICanvasDefaultMaterials::ImageShaderResourceName,
                      UICanvasDefaultMaterials::ImageMaterialName};
DefaultMaterial text{UICanvasDefaultMaterials::TextShaderName, UICanvasDefaultMaterials::TextShaderResourceName,
                     UICanvasDefaultMaterials::TextMaterialName};

Shader* BuiltinShader(const char* resourceName)
{
    const BuiltinResources* builtins = GetBuiltinResourceManager();
    return builtins != nullptr ? static_cast<Shader*>(builtins->GetByName(&Shader::typeRecord, resourceName)) : nullptr;
}

Material* MadeOnce(DefaultMaterial& slot)
{
    if (Material* kept = Material::FromInstanceId(slot.instanceId))
        return kept;
    Shader* shader = FindShaderByName(slot.shaderName);
    if (shader == nullptr)
        shader = BuiltinShader(slot.shaderResourceName);
    if (shader == nullptr)
        shader = GetDefaultShader();
    Material* material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(slot.materialName);
    slot.instanceId = NativeObject::InstanceIdOrZero(material);
    return material;
}

}  // namespace

Material* UICanvasDefaultMaterials::Image() { return MadeOnce(image); }
Material* UICanvasDefaultMaterials::Text() { return MadeOnce(text); }

void UICanvasDefaultMaterials::Forget()
{
    image.instanceId = 0;
    text.instanceId = 0;
}
