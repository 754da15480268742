#pragma once
// InstancingBatch: for one shader pass, which properties are per instance and how many instances
// one draw takes, and the instanced draws built on it. Per-instance values (world matrices, their
// inverses, the fade value and the pass's per-instance material arrays) are gathered into
// instance property sheets that the device applies before each instanced draw; sheets live for
// one draw only. A batch belongs to its caller and to the rendering thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/render_node.h"

class GraphicsDevice;
struct GraphicsBuffer;
class PropertySheet;
class ShaderProgramParameters;
struct DeviceDrawRange;
struct VertexDeclaration;
struct VertexStreamSource;

constexpr int32_t ShaderStageCount = 6;

// The fixed property ids of instancing, resolved once.
ShaderPropertyId InstanceWorldMatricesId();
ShaderPropertyId InstanceInverseWorldMatricesId();
ShaderPropertyId InstanceFadeId();
ShaderPropertyId InstanceOffsetId();

// The per-instance kind of a listed property.
namespace InstancedPropertyKind {
constexpr int32_t Plain = 0;  // an ordinary parameter: a sheet setting it cannot be instanced
constexpr int32_t Float = 1;
constexpr int32_t Vector = 2;
constexpr int32_t Matrix = 3;
}  // namespace InstancedPropertyKind

struct InstancedProperty {
    ShaderPropertyId id = NoShaderPropertyId;
    int32_t kind = InstancedPropertyKind::Plain;
};

// Consecutive items whose instance sheet is shared, and consecutive items drawn by one draw.
struct InstanceGroup {
    uint32_t firstItem = 0;
    uint32_t itemCount = 0;
    uint32_t slot = 0;  // of its first item in the instance sheet
};
struct InstanceRun {
    uint32_t firstItem = 0;
    uint32_t itemCount = 0;
    uint32_t slot = 0;  // 0 when it starts a new instance sheet
    uint8_t meshChanged = 0;
};

// The buffers one instanced draw reads.
struct InstancedDrawBuffers {
    GraphicsBuffer* indexBuffer = nullptr;
    const VertexStreamSource* streams = nullptr;
    int32_t streamCount = 0;
    const VertexDeclaration* declaration = nullptr;
};

// What an instanced draw of a node run needs of its pass: the channels its programs read, and
// the draw buffers of a node's mesh for a submesh (false: not available, the run is skipped).
// The mesh records of the render pipeline fill the function; it must answer buffers that live
// until the draw is done.
struct InstancedPassState {
    uint32_t channelMask = 0;
    bool (*getDrawBuffers)(const RenderNode& node, uint32_t submesh, uint32_t channelMask,
                           InstancedDrawBuffers& buffers, const DeviceDrawRange*& range) = nullptr;
};

// What the fade array holds for a node's fade value: 0 or less with its sign flipped; above 0
// scaled to one of 16 steps, capped at step 15.
float InstanceFadeSlotValue(float fade);
// What the instance-offset float holds for a run starting at slot.
float InstanceOffsetValue(uint32_t slot);

class InstancingBatch {
public:
    InstancingBatch();

    void Reset();
    // Reads the per-instance arrays of the present stages' instancing constant buffers and the
    // plain parameters of every stage. Max instances stays 0 (the pass cannot be instanced) when
    // no stage declares a per-instance array.
    void Build(const ShaderProgramParameters* const (&stages)[ShaderStageCount]);

    // True when the sheet holds only single floats, vectors and matrices and each of them the
    // batch lists is listed as per instance with the same kind.
    bool IsSheetCompatible(const PropertySheet& sheet) const;

    // Splits a run of items into groups sharing one instance sheet and runs drawn by one draw.
    void SplitIntoGroups(const RenderNode* nodes, const RenderNodeRunItem* items, uint32_t itemCount,
                         DynamicArray<InstanceGroup>& groups, DynamicArray<InstanceRun>& runs) const;

    // A sheet with one zeroed array of n elements per per-instance property, then the fade,
    // world-matrix and inverse arrays the batch needs. n is at most PropertySheet::MaxArrayCount.
    void NewInstanceSheet(PropertySheet& sheet, uint32_t n) const;
    // Writes the group's per-instance values into the sheet's arrays from slot on.
    void FillInstanceSheet(PropertySheet& sheet, const RenderNode* nodes, const RenderNodeRunItem* items,
                           const InstanceGroup& group, uint32_t slot) const;

    // Instanced draw of a node run: the winding from the first node, then per instance sheet
    // (at most max instances items) the sheet filled group by group and applied, and one draw
    // per run with the run's slot as the instance offset. Nothing when max instances is 0.
    void DrawNodes(GraphicsDevice& device, const RenderNode* nodes, const RenderNodeRunItem* items, uint32_t itemCount,
                   const InstancedPassState& pass) const;

    // Draws every instance of a sheet holding the world-matrix array, in chunks of at most max
    // instances. A batch of max instances 0 draws nothing (callers draw without instancing).
    void DrawWithSheet(GraphicsDevice& device, const PropertySheet& sheet, const InstancedDrawBuffers& buffers,
                       const DeviceDrawRange* range) const;

    uint32_t maxInstances = 0;
    uint8_t needsWorldMatrices = 0;
    uint8_t needsInverseWorldMatrices = 0;
    uint8_t needsFadeValue = 0;
    const PropertySheet* baseSheet = nullptr;  // not owned
    DynamicArray<InstancedProperty> properties;  // by id, one entry per id
    uint32_t perInstancePropertyCount = 0;
    uint32_t bytesPerInstance = 0;

private:
    void WriteBaseValues(PropertySheet& out, ShaderPropertyId id, int32_t kind, uint32_t count) const;
};

// Copies the optional sheet's floats, vectors and matrices, single or arrays, into sheet.
void CopyInstancedSheetExtras(PropertySheet& sheet, const PropertySheet* extra);
// CopyInstancedSheetExtras, then adds the world-matrix array of count matrices (at most PropertySheet::MaxArrayCount). False when count
// is 0 or passes that limit (nothing added).
bool BuildInstancedSheet(PropertySheet& sheet, const float (*matrices)[16], uint32_t count,
                         const PropertySheet* extra);

// The process-wide instancing support flag, recomputed from the capability record each time
// GlobalCallbacks list 14 runs while the listener is registered.
bool IsInstancingSupported();
void UpdateInstancingSupport();
void RegisterInstancingSupportListener();
void UnregisterInstancingSupportListener();
