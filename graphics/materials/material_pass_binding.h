#pragma once
// Binding a pass from a material's shared block, through the block's pass cache: a pass bound
// before with the same active keywords (the global ones together with the block's) puts the
// device state captured then back instead of binding. Caching is considered only when the
// caller asks for it and the global properties do not disable it; a grab pass, a pass of the
// alternate binding path and a device that cannot capture store nothing.
//
// The block form is for render code that holds an acquired block; the material form
// (Material::BindPassParameters) prepares the block first. One thread binds a block and a
// GlobalShaderProperties record at a time.

#include "graphics/materials/material_shared_data.h"

class GlobalShaderProperties;
class GraphicsDevice;

namespace MaterialPassBinder {
// The pass bound with the block's values, the global keywords ORed with the block's for the
// binding and restored after it. Answers whether a vertex program was bound.
bool BindProgramParameters(GraphicsDevice& device, MaterialSharedData& block, GlobalShaderProperties& globals,
                           const Shader* shader, ShaderPassRuntime& pass, bool useCache, MaterialPassBinding* out);
// The same with the global keywords as they stand.
bool BindCached(GraphicsDevice& device, MaterialSharedData& block, GlobalShaderProperties& globals,
                const Shader* shader, ShaderPassRuntime& pass, bool useCache, MaterialPassBinding* out);
}  // namespace MaterialPassBinder
