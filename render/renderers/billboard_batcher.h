#pragma once
// Drawing billboards: for every instance the asset's 2D outline is written into the device's
// dynamic geometry buffer with the instance's position, scale, yaw and extra value, and the
// shader turns the outline towards the camera. A node is drawn alone (its outline at the
// origin, the device holding its world matrix) or batched with the other nodes of the same
// data block, in world space, up to 65535 vertices a draw (16-bit indices), the vertices
// written by the device's geometry jobs.
//
// The vertex is 36 bytes in one stream, channel mask 0x19: position (3 floats), texture set 0
// (the outline vertex, 2 floats), texture set 1 widened to four (scale x, scale y, yaw, extra).
//
// Only blocks that pass their index check, with vertices and indices, are drawn: an empty or
// failing block is skipped like a node of zero scale, so no chunk of size 0 is asked for and
// no index leaves its instance's vertices.
//
// Threads: the draws on the thread that renders with the device; the fill jobs on workers,
// each reading the instances and its data block (kept alive by the references the job holds,
// counted atomically) and writing only its own range.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "math/vector4.h"

class BillboardData;
class PropertySheet;
struct InstancedPassState;
struct RenderNode;
struct RenderNodeRun;
struct ShaderPassBoundState;
class VertexFormat;

// What a billboard node carries into the draw; it lives in the frame's allocator.
struct BillboardNodeData {
    BillboardData* data = nullptr;  // one counted reference
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float yaw = 0.0f;
    float extra = 0.0f;
    int32_t instanceId = 0;  // the renderer's; 0 for nodes the terrain makes
};

// One instance of a batch or of a single draw.
struct BillboardInstance {
    const BillboardData* data = nullptr;
    Vector3f position;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float yaw = 0.0f;
    float extra = 0.0f;
};

namespace BillboardDrawing {
constexpr uint32_t VertexStride = 36;
constexpr uint32_t ChannelMask = 0x19;
// The vertices one draw's 16-bit indices can name.
constexpr uint32_t MaxBatchVertices = 65535;
// Instances per fill job, at least one job a batch.
constexpr uint32_t InstancesPerJob = 512;
}  // namespace BillboardDrawing

// The layout above, from the process's vertex format cache.
VertexFormat& GetBillboardVertexFormat();

// A node's data is drawn: positive scales and a drawable block.
bool IsBillboardDrawable(const BillboardNodeData& node);

// The instances of one batch: limit floor(65535 / vertex count).
uint32_t BillboardBatchLimit(const BillboardData& data);
// The fill jobs of a batch of count instances: max(floor(count / 512), 1).
uint32_t BillboardJobCount(uint32_t count);

// Groups nodes into batches: walking from the first node not yet drawn, each batch gathers the
// later nodes of its data block in list order up to its limit; nodes that are not drawable
// belong to none. order receives node indices batch by batch, batchEnds each batch's end in
// order. False when memory runs out.
bool PlanBillboardBatches(const BillboardNodeData* const* nodes, uint32_t count, DynamicArray<uint32_t>& order,
                          DynamicArray<uint32_t>& batchEnds);

// For each instance from first to end - 1: the block's indices raised by the instance's first
// vertex (from firstVertex on), and its outline vertices with its position, scales, yaw and
// extra. The block must pass its index check.
void WriteBillboardGeometry(void* vertices, uint16_t* indices, const BillboardData& data,
                            const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t firstVertex);

// The camera's billboard frame: tangent := camera z x up (the camera's x axis when that is
// near zero), normal := up x tangent, normalised; angle := atan2(-tangent.x, tangent.z) in
// [0, 2 pi).
void ComputeBillboardOrientation(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle);

// The per-camera billboard values the device's built-in values hold, and the keyword switch.
struct BillboardCameraValues {
    Vector4f normal;
    Vector4f tangent;
    Vector4f cameraParams;  // camera position, angle
    uint8_t keyword = 0;
};

// keyword := on; normal, tangent and (camera position, angle) from the view matrix.
void SetBillboardCameraState(BillboardCameraValues& values, uint8_t on, const Matrix4x4f& view,
                             const Vector3f& cameraPosition);

// Brackets a pass that sets billboard values of its own (shadow views): End restores what Set
// changed, and nothing when Set was never called.
class BillboardCameraScope {
public:
    void Begin(BillboardCameraValues& values);
    void Set(uint8_t on, const Matrix4x4f& view, const Vector3f& cameraPosition);
    void End();

private:
    BillboardCameraValues* target = nullptr;
    BillboardCameraValues saved;
    uint8_t changed = 0;
};

// The asset's values: image count info (n, n / 2 pi, 0, 0), size info (width, height, bottom,
// 0) and the n image rectangles.
void SetBillboardShaderProperties(const BillboardData& data, PropertySheet& sheet);

// A sheet for scripts: cleared, the asset's values, then tangent (tangent, 0), normal
// (normal, 0) and camera params (camera position, angle) from the camera's world-to-camera
// matrix; its hash computed.
void MakeBillboardMaterialProperties(PropertySheet& sheet, const BillboardData& data, const Matrix4x4f& worldToCamera,
                                     const Vector3f& cameraPosition);

// Draws one node's instance at the origin; nothing for a node that is not drawable or a
// refused chunk.
void DrawBillboardSingle(const BillboardNodeData& node, uint32_t channels);
// Draws the nodes batched, in world space; every drawable node once.
void DrawBillboardBatch(const RenderNode* nodes, const uint32_t* nodeIndices, uint32_t count, uint32_t channels);

// The node callbacks of billboard nodes.
void DrawBillboardNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh);
void DrawBillboardNodes(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass);
void ReleaseBillboardNode(RenderNode& node);
