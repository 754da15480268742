#pragma once
// The fixed-function render state of a runtime pass: blending, depth, rasterisation and stencil,
// each value a constant or the name of a float property. Resolving it against the sheets gives
// the four descriptors the device makes state objects from; a pass keeps the objects per
// material key (PreparedRenderState), so most binds set prepared objects, and only a pass whose
// state reads a property the shader does not declare resolves it at every bind.
//
// Prepared records are added on the main thread before rendering reads them.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shaders/shader_state_description.h"

class GraphicsDevice;
class GlobalShaderProperties;
class PropertySheet;
struct ValueLookupSources;

// The codes behind the render state's float values.
namespace RenderStateCode {
constexpr float Off = 0.0f;
constexpr float CompareAlways = 8.0f;
constexpr float FullMask = 255.0f;
constexpr int32_t CullOff = 0;
constexpr int32_t CullFront = 1;
constexpr int32_t CullBack = 2;
constexpr int32_t MaxFactor = 10;
constexpr int32_t MaxOperation = 35;
constexpr int32_t MaxWriteMask = 15;
constexpr int32_t MaxCompare = 8;
constexpr int32_t MaxStencilOperation = 7;
}  // namespace RenderStateCode

// The codes of blend factors, blend operations, compare functions (0 is no test, then never,
// less, equal, less or equal, greater, not equal, greater or equal, always) and stencil
// operations, as the content pipeline writes them and back ends map them.
namespace BlendFactorCode {
constexpr int32_t Zero = 0;
constexpr int32_t One = 1;
constexpr int32_t SourceColor = 2;
constexpr int32_t OneMinusSourceColor = 3;
constexpr int32_t SourceAlpha = 4;
constexpr int32_t OneMinusSourceAlpha = 5;
constexpr int32_t DestinationColor = 6;
constexpr int32_t OneMinusDestinationColor = 7;
constexpr int32_t DestinationAlpha = 8;
constexpr int32_t OneMinusDestinationAlpha = 9;
constexpr int32_t SourceAlphaSaturate = 10;
}  // namespace BlendFactorCode
namespace BlendOperationCode {
constexpr int32_t Add = 0;
constexpr int32_t Subtract = 1;
constexpr int32_t ReverseSubtract = 2;
constexpr int32_t Min = 3;
constexpr int32_t Max = 4;
}  // namespace BlendOperationCode
namespace StencilOperationCode {
constexpr int32_t Keep = 0;
constexpr int32_t Zero = 1;
constexpr int32_t Replace = 2;
constexpr int32_t IncrementSaturate = 3;
constexpr int32_t DecrementSaturate = 4;
constexpr int32_t Invert = 5;
constexpr int32_t IncrementWrap = 6;
constexpr int32_t DecrementWrap = 7;
}  // namespace StencilOperationCode

constexpr uint32_t BlendFlagPerTarget = 1;
constexpr uint32_t BlendFlagAlphaToCoverage = 2;

struct BlendTargetState {
    ShaderStateValue sourceColor;
    ShaderStateValue destinationColor;
    ShaderStateValue sourceAlpha;
    ShaderStateValue destinationAlpha;
    ShaderStateValue colorOperation;
    ShaderStateValue alphaOperation;
    ShaderStateValue writeMask;
};

struct StencilGroupState {
    ShaderStateValue compare{RenderStateCode::CompareAlways};
    ShaderStateValue operations[3];
};

struct PassRenderState {
    static constexpr int32_t TargetCount = 8;
    static constexpr int32_t BothFaces = 0;
    static constexpr int32_t FrontFaces = 1;
    static constexpr int32_t BackFaces = 2;

    BlendTargetState targets[TargetCount];
    ShaderStateValue alphaToCoverage;
    uint8_t perTargetBlending = 0;
    ShaderStateValue depthWrite;
    ShaderStateValue depthCompare;
    ShaderStateValue cullMode;
    ShaderStateValue depthBias;
    ShaderStateValue slopeDepthBias;
    ShaderStateValue stencilReadMask{RenderStateCode::FullMask};
    ShaderStateValue stencilWriteMask{RenderStateCode::FullMask};
    StencilGroupState stencil[3];

    int32_t TargetsInUse() const { return perTargetBlending != 0 ? TargetCount : 1; }
    // Calls visit(value) for every value in state order (targets in use, alpha-to-coverage,
    // depth, raster, then the stencil masks and groups).
    template <class Visit>
    void ForEachValue(Visit&& visit) const
    {
        for (int32_t target = 0; target < TargetsInUse(); ++target) {
            const BlendTargetState& t = targets[target];
            for (const ShaderStateValue* value : {&t.sourceColor, &t.destinationColor, &t.sourceAlpha,
                                                  &t.destinationAlpha, &t.colorOperation, &t.alphaOperation,
                                                  &t.writeMask})
                visit(*value);
        }
        for (const ShaderStateValue* value :
             {&alphaToCoverage, &depthWrite, &depthCompare, &cullMode, &depthBias, &slopeDepthBias, &stencilReadMask,
              &stencilWriteMask})
            visit(*value);
        for (const StencilGroupState& group : stencil) {
            visit(group.compare);
            for (const ShaderStateValue& operation : group.operations)
                visit(operation);
        }
    }
};

// The four descriptors of a resolved state.
struct ResolvedRenderState {
    BlendStateDescriptor blend;
    DepthStateDescriptor depth;
    RasterStateDescriptor raster;
    StencilStateDescriptor stencil;
};

// One prepared state: the key it was made for, the device's four objects, and the blend
// descriptor they came from (the device's handles are numbers, so the blend support test reads
// the descriptor kept here).
struct PreparedRenderState {
    int32_t key = 0;
    DeviceStateHandle blend = 0;
    DeviceStateHandle depth = 0;
    DeviceStateHandle raster = 0;
    DeviceStateHandle stencil = 0;
    BlendStateDescriptor blendDescriptor;
};

ResolvedRenderState ResolveRenderState(const PassRenderState& state, const ValueLookupSources& sources);
// Resolves the state and lets the device make (or find) the four objects, blend first.
PreparedRenderState CreateRenderStates(const PassRenderState& state, GraphicsDevice& device,
                                       const ValueLookupSources& sources);
// Appends a record for the key unless one has it; true when one was added.
bool PrepareRenderState(DynamicArray<PreparedRenderState>& records, const PassRenderState& state, int32_t key,
                        GraphicsDevice& device, const ValueLookupSources& sources);
// The record of the key, else the first; null when there is none.
const PreparedRenderState* FindPreparedRenderState(const DynamicArray<PreparedRenderState>& records, int32_t key);

// MurmurHash2A (seed 0x9747B28C) of the floats the ids resolve to; 0 for no ids.
uint32_t ComputeRenderStateHash(const ShaderPropertyId* ids, uint32_t count, const ValueLookupSources& sources);

// Whether the device can blend as the descriptor asks.
bool IsBlendDescriptorSupported(const BlendStateDescriptor& blend);

// Sets the record's blend, depth and raster states; then its stencil state with the reference
// when passes set their stencil state, else the reference alone.
void ApplyPassRenderState(GraphicsDevice& device, const PreparedRenderState& record,
                          const GlobalShaderProperties* globals, int32_t stencilReference);
