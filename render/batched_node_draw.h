#pragma once
// Batched drawing of a run of render nodes that share one material pass, with as few device draws
// as possible: instanced when the run carries an instancing batch; several submeshes of one
// static batch as ranges of one draw; small meshes as a dynamic batch, whose vertices job threads
// transform into one chunk of the device's dynamic geometry buffer; anything else node by node
// through the node's own callback.
//
// Threads: runs are drawn on the thread that renders with the device; dynamic batch jobs run on
// the main job queue's workers and are waited for before the chunk is drawn. Mesh data the
// batch reads is kept referenced until its jobs are done and then handed back through the device.

#include <cstdint>

#include "graphics/mesh/mesh_render_data.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"

class GraphicsDevice;
class InstancingBatch;

// The items of one run and how they may be drawn.
struct RenderNodeRun {
    const RenderNodeRunItem* items = nullptr;
    uint32_t itemCount = 0;
    const InstancingBatch* instancing = nullptr;  // not owned; null draws without instancing
    uint8_t allowDynamicBatching = 0;
};

// The batch draw callback of mesh nodes: draws the run on the calling thread's device (nothing
// without one). An instanced run without the pass's getDrawBuffers takes GetMeshNodeDrawBuffers.
void DrawMeshNodesBatched(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass);

// One device draw of the items' submeshes of a static batch mesh: list and quads submeshes whose
// indices follow one another merge into one range; a strip or quads submesh the device does not
// draw as it is takes its triangle-list range.
void DrawStaticBatchRun(GraphicsDevice& device, const Matrix4x4f& world, const SharedMeshData& meshData,
                        const StreamSetup& buffers, const RenderNodeRunItem* items, uint32_t itemCount,
                        uint32_t passChannelMask);

// Draws the items as dynamic batches: submissions of at most 88 job records, each written by a
// job into one chunk and drawn with one draw. copiedChannelMask: the channels taken from the
// meshes; topology: the items' submesh topology (quads are drawn as triangles).
void DrawDynamicBatch(GraphicsDevice& device, const RenderNode* nodes, const RenderNodeRunItem* items,
                      uint32_t itemCount, const InstancedPassState& pass, uint32_t copiedChannelMask,
                      int32_t topology);

// True when every channel 2..6 of channelMask has, in the mesh data, the format and dimension it
// has in the run's first mesh.
bool ChannelFormatsMatch(uint32_t channelMask, const SharedMeshData& meshData,
                         const ChannelInfo (&firstChannels)[VertexChannel::Count]);

// The node's mesh data and that of its extra stream: kind 1 gives both from the mesh draw
// record, kinds above 8 the mesh data alone, others (and nodes without a record) none.
void GetNodeMeshData(const RenderNode& node, const SharedMeshData*& meshData, const SharedMeshData*& secondStream);

// The pass mask with the texture channels 2..6 from its lowest to its highest one all set, so
// the channels a batch copies stay one packed block.
uint32_t ExpandTextureChannelMask(uint32_t passChannelMask);

// The draw buffers of a mesh node for an instanced draw, from its mesh draw record: what
// InstancedPassState::getDrawBuffers takes for mesh nodes. The range is the node's own record
// of the last call, valid until the next.
bool GetMeshNodeDrawBuffers(const RenderNode& node, uint32_t subMesh, uint32_t channelMask,
                            InstancedDrawBuffers& buffers, const DeviceDrawRange*& range);
