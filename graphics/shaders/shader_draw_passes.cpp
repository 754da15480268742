/*
 * Picks the pass list a draw walks and binds one pass of it. Both public functions choose through
 * ActiveSubShader, so an index below the count fits the list BindDrawPass reads, provided the
 * active sub-shader does not change in between. Runtime passes report through outBound, plain ones
 * through whatever Bind returns.
 */
#include "graphics/shaders/shader_draw_passes.h"

#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_runtime.h"

static_assert(ShaderStageSlotCount == ShaderPassStageCount, "an instancing record has one table per stage slot");

namespace {

const SubShaderRuntime* ActiveSubShader(const Shader& shader)
{
    const ShaderRuntime* runtime = shader.GetRuntime();
    return runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
}

}  // namespace

uint32_t GetShaderDrawPassCount(const Shader& shader)
{
    if (const SubShaderRuntime* active = ActiveSubShader(shader))
        return uint32_t(active->passes.size());
    return shader.GetPassCount();
}

const ShaderPassBoundState* ShaderParameters::BindDrawPass(GraphicsDevice& device, const Shader& shader,
                                                           uint32_t index, ShaderParameterState& state,
                                                           const PropertySheet* materialSheet,
                                                           const GlobalShaderProperties* globals,
                                                           ShaderInstancingRecord* outInstancing,
                                                           ShaderPassBoundState& outBound)
{
    const SubShaderRuntime* active = ActiveSubShader(shader);
    if (active == nullptr) {
        // The plain path leaves outBound untouched, so callers must read the returned pointer and
        // not outBound itself.
        if (index >= shader.GetPassCount())
            return nullptr;
        return Bind(device, shader.GetPass(index), state, materialSheet, globals, &shader, int32_t(index), 0,
                    outInstancing);
    }
    // A null entry is still counted by GetShaderDrawPassCount, so a null answer here means go on
    // with the next index, not the end of the list.
    if (index >= active->passes.size() || active->passes[index] == nullptr)
        return nullptr;
    ShaderPassPrograms programs;
    ShaderPassVertexInput input;
    if (!BindPass(device, *active->passes[index], 0, materialSheet, globals, &shader, &programs, &input))
        return nullptr;
    // Slots without a program are set to null, so a record reused from an earlier pass keeps no
    // stale tables.
    if (outInstancing != nullptr)
        for (int32_t slot = 0; slot < ShaderStageSlotCount; ++slot)
            outInstancing->stages[slot] =
                programs.programs[slot] != nullptr ? &programs.programs[slot]->GetParameters() : nullptr;
    outBound = ShaderPassBoundState{input.channelMask, int32_t(index)};
    return &outBound;
}
