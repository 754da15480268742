#pragma once
// Shader, as far as drawing needs it before the shader layer exists: the active sub-shader's
// pass list, each pass with the parameter tables of its programs per stage and the channels its
// programs read, and ShaderParameters::Bind, which gathers a pass's parameter values and hands
// them to the device. The shader layer grows these records; the passes belong to the shader and
// are read-only while drawing. Rendering thread.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "graphics/parameter_value_buffer.h"

class GlobalShaderProperties;
class GraphicsDevice;
class PropertySheet;
class ShaderProgramParameters;

constexpr int32_t ShaderPassStageCount = 6;

// What a bound pass answers: its first word is the pass's channel mask (one bit per vertex
// channel its programs read).
struct ShaderPassBoundState {
    uint32_t channelMask = 0;
    int32_t passIndex = -1;
};

// One pass: the parameter table of each stage's program (null for a stage without one; not
// owned) and the channels the programs read.
struct ShaderPass {
    const ShaderProgramParameters* stages[ShaderPassStageCount] = {};
    uint32_t channelMask = 0;
    ShaderPassBoundState boundState;
};

class Shader {
public:
    Shader() : passes(Label68) {}
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // The name reports and device programs carry, and the instance id reports name as context.
    const CoreString& GetName() const { return name; }
    void SetName(const char* text) { name = text; }
    int32_t GetInstanceId() const { return instanceId; }
    void SetInstanceId(int32_t id) { instanceId = id; }
    // The decompressed program data of the current platform: a table of compiled program blobs.
    DynamicArray<uint8_t>& GetProgramData() { return programBlob; }
    const DynamicArray<uint8_t>& GetProgramData() const { return programBlob; }
    // The bytes of compiled program index; false without program data, for an index at or past
    // the table's count, or for an entry that does not lie within the data.
    bool GetCompiledProgram(uint32_t index, const uint8_t** outStart, uint32_t* outSize) const;

    // The passes of the active sub-shader, in drawing order; the shader does not own them.
    uint32_t GetPassCount() const { return passes.Size(); }
    ShaderPass* GetPass(uint32_t index) const { return passes[index]; }
    void AddPass(ShaderPass* pass) { passes.PushBack(pass); }

private:
    DynamicArray<ShaderPass*> passes;
    CoreString name;
    int32_t instanceId = 0;
    DynamicArray<uint8_t> programBlob{Label68};
};

// The state a material keeps for binding its passes: the value buffer reused by every bind.
struct ShaderParameterState {
    DynamicArray<uint8_t> valueBuffer{Label68};
};

// The instancing record a bind fills for instanced draws: the pass's stage tables.
struct ShaderInstancingRecord {
    const ShaderProgramParameters* stages[ShaderPassStageCount] = {};
};

namespace ShaderParameters {
// Writes every stage's parameter values (from the material's sheet, then the global sheet, then
// the device's built-ins) into the state's value buffer and hands each stage's values to the
// device (operation 228 with the stage). Answers the pass's bound state, or null when the pass
// has no program in any stage or a value buffer could not be written. With an instancing record,
// it receives the pass's stage tables.
const ShaderPassBoundState* Bind(GraphicsDevice& device, ShaderPass* pass, ShaderParameterState& state,
                                 const PropertySheet* materialSheet, const GlobalShaderProperties* globals,
                                 const Shader* shader, int32_t passIndex, uint32_t flags,
                                 ShaderInstancingRecord* outInstancing);
}  // namespace ShaderParameters
