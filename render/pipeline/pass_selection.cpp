/*
 * Answers two questions by reading shader, material and quality data: may a pass draw at the
 * current quality level, and which sub-shader of a replacement fits a material. The pass gate is
 * open by default and closes only for a pass that carries the flag bit. The replacement search
 * works on tag values and reports a failed match as -1.
 */
#include "render/pipeline/pass_selection.h"

#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "runtime/quality_settings.h"

bool IsQualityPassFlagEnabled()
{
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    return level != nullptr && level->renderOptionB != 0;
}

bool IsPassAllowedByQuality(int32_t passIndex, const Material& material)
{
    const Shader* shader = material.GetShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    const SubShaderRuntime* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr || passIndex < 0 || size_t(passIndex) >= subShader->passes.size())
        return true;
    const ShaderPassRuntime* pass = subShader->passes[size_t(passIndex)];
    if (pass == nullptr || (pass->flags & PassNeedsQualityFlagBit) == 0)
        return true;
    return IsQualityPassFlagEnabled();
}

int32_t FindReplacementSubShader(const Shader& shader, const ReplacementShader& replacement,
                                 const MaterialSharedData& materialData)
{
    if (replacement.shader == nullptr)
        return shader.GetActiveSubShaderIndex();
    const int32_t tag = replacement.tagNameId;
    if (tag < 0)
        return 0;
    // The material's override wins; the shader's own tag is asked only when the override is
    // negative. With an override of 7 and a shader tag of 3, the replacement is searched for 7.
    int32_t value = materialData.FindOverrideTag(tag);
    if (value < 0) {
        const ShaderRuntime* runtime = shader.GetRuntime();
        value = runtime != nullptr ? runtime->GetTag(tag, true) : -1;
        if (value < 0)
            return -1;
    }
    const ShaderRuntime* replacementRuntime = replacement.shader->GetRuntime();
    return replacementRuntime != nullptr ? replacementRuntime->FindSubShaderWithTag(tag, value) : -1;
}
