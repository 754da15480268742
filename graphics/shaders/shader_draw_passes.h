#pragma once
// The passes a draw walks: those of the active sub-shader of the shader's runtime when it has
// one, else the plain pass list of a shader made in code. Runtime passes bind through
// ShaderParameters::BindPass (variants for the keywords, values, render state); plain ones
// through ShaderParameters::Bind. Both answer the bound state that draw callbacks read.

#include <cstdint>

#include "graphics/shader.h"

uint32_t GetShaderDrawPassCount(const Shader& shader);

namespace ShaderParameters {
// Binds draw pass index of the shader; null when the pass draws nothing. A runtime pass answers
// its bound state in outBound, which the caller keeps while it draws; with an instancing record,
// it receives the parameter tables of the bound programs.
const ShaderPassBoundState* BindDrawPass(GraphicsDevice& device, const Shader& shader, uint32_t index,
                                         ShaderParameterState& state, const PropertySheet* materialSheet,
                                         const GlobalShaderProperties* globals, ShaderInstancingRecord* outInstancing,
                                         ShaderPassBoundState& outBound);
}  // namespace ShaderParameters
