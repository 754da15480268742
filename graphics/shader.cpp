#include "graphics/shader.h"

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/compiled_program_blob.h"

bool Shader::GetCompiledProgram(uint32_t index, const uint8_t** outStart, uint32_t* outSize) const
{
    return CompiledProgramTable::Locate(programBlob.Data(), programBlob.Size(), index, outStart, outSize);
}

const ShaderPassBoundState* ShaderParameters::Bind(GraphicsDevice& device, ShaderPass* pass, ShaderParameterState& state,
                                                   const PropertySheet* materialSheet,
                                                   const GlobalShaderProperties* globals, const Shader* /*shader*/,
                                                   int32_t passIndex, uint32_t /*flags*/,
                                                   ShaderInstancingRecord* outInstancing)
{
    if (pass == nullptr)
        return nullptr;
    const PropertySheet* sheets[2] = {};
    int32_t sheetCount = 0;
    if (materialSheet != nullptr)
        sheets[sheetCount++] = materialSheet;
    if (globals != nullptr)
        sheets[sheetCount++] = &globals->sheet;
    const PropertyLookup lookup(sheets, sheetCount, &device.GetBuiltinValues());
    bool anyStage = false;
    for (int32_t stage = 0; stage < ShaderPassStageCount; ++stage) {
        const ShaderProgramParameters* parameters = pass->stages[stage];
        if (parameters == nullptr)
            continue;
        anyStage = true;
        state.valueBuffer.Resize(0);
        bool missingTexture = false;
        if (!WriteParameterValues(*parameters, lookup, state.valueBuffer, 0, nullptr, &missingTexture))
            return nullptr;
        device.ApplyShaderParameterBuffer(state.valueBuffer.Data(), uint32_t(stage), nullptr);
    }
    if (!anyStage)
        return nullptr;
    if (outInstancing != nullptr) {
        for (int32_t stage = 0; stage < ShaderPassStageCount; ++stage)
            outInstancing->stages[stage] = pass->stages[stage];
    }
    pass->boundState.channelMask = pass->channelMask;
    pass->boundState.passIndex = passIndex;
    return &pass->boundState;
}
