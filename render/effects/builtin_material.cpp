/*
 * Turns a built-in shader slot into a material that a caller can draw with. Each call reads the
 * slot again, so a shader changed between calls is noticed. PrepareBuiltinMaterial checks the pass
 * count, then makes or updates the cached material; GetBuiltinMaterial runs it and hands the
 * material out only if the shader still qualifies.
 */
#include "render/effects/builtin_material.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/effects/builtin_shader_settings.h"

namespace {

Shader* SlotShader(uint32_t slot)
{
    BuiltinShaderSettings* settings = GetManager6();
    // The reference may resolve to an object of another class, so the type is checked before the
    // cast.
    NativeObject* object = settings != nullptr ? settings->GetSlot(slot)->shader.Dereference() : nullptr;
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

bool HasEnoughPasses(const Shader& shader, int32_t requiredPasses)
{
    const int32_t count = ActiveShaderPassCount(shader);
    // The first test keeps the -1 of a shader without sub-shaders from passing when requiredPasses
    // is negative.
    return count >= 0 && count >= requiredPasses;
}

}  // namespace

int32_t ActiveShaderPassCount(const Shader& shader)
{
    const ShaderRuntime* runtime = shader.GetRuntime();
    // A runtime without an active sub-shader answers -1 at once; the plain pass list is read only
    // when there is no runtime.
    if (runtime != nullptr)
        return runtime->GetActiveSubShader() != nullptr ? int32_t(runtime->GetActiveSubShader()->passes.size()) : -1;
    return shader.GetPassCount() != 0 ? int32_t(shader.GetPassCount()) : -1;
}

Material* BuiltinMaterialCache::Get() const { return Material::FromInstanceId(materialId); }

void PrepareBuiltinMaterial(uint32_t slot, BuiltinMaterialCache& cache, int32_t requiredPasses)
{
    Shader* shader = SlotShader(slot);
    if (shader == nullptr)
        return;
    if (!HasEnoughPasses(*shader, requiredPasses)) {
        ReportAt(FormatString("The built-in shader '%s' needs at least %d passes; what it draws is skipped",
                              shader->GetNameText(), requiredPasses)
                     .c_str(),
                 ReportMode::Error, shader->GetInstanceId());
        return;
    }
    Material* material = cache.Get();
    if (material == nullptr) {
        material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
        cache.materialId = NativeObject::InstanceIdOrZero(material);
    } else if (material->GetShader() != shader) {
        material->SetShader(shader);
    }
}

Material* GetBuiltinMaterial(uint32_t slot, BuiltinMaterialCache& cache, int32_t requiredPasses)
{
    PrepareBuiltinMaterial(slot, cache, requiredPasses);
    Shader* shader = SlotShader(slot);
    // The cache can still hold a material from an earlier, suitable shader, so a filled cache
    // alone is not enough.
    return shader != nullptr && HasEnoughPasses(*shader, requiredPasses) ? cache.Get() : nullptr;
}
