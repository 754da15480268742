#pragma once
// The deferred path's geometry buffer: four targets of the camera's size that the items' GBuffer
// passes write their surface attributes into, with a stencil reference per node that the light
// pass tests (deferred_stencil_states.h). Three jobs take part: the sort job orders the item copy
// (deferred_item_order.h), the classification job decides which items the deferred path draws
// and which go back to the forward pass as leftovers, and the chunk jobs draw the deferred items
// in parallel, each with its own pass context, after the classification.

#include <cstdint>

#include "core/threads/job_fence.h"
#include "render/deferred/deferred_shading_data.h"

struct Matrix4x4f;
class RenderTexture;
struct LayerStencilSlots;
struct RenderNode;
struct RenderPassItem;

// The geometry-buffer targets, their pass-state slots and formats.
namespace GeometryBuffer {
constexpr int32_t TargetCount = 4;
constexpr int32_t ByteFormat = 0;
constexpr int32_t WideFormat = 8;
// The camera's clear flags that clear nothing.
constexpr uint32_t CameraClearsNothing = 4;
}  // namespace GeometryBuffer

// The chunks the items are drawn in: max(items / chunks + 1, 128) items each, the last cut at the
// count; one chunk over everything with one worker or the threaded byte clear. Answers the count
// and writes {first, end} per chunk into out (room entries) when given.
struct DeferredChunkRange {
    uint32_t first;
    uint32_t end;
};
uint32_t ComputeDeferredChunks(uint32_t itemCount, uint32_t chunks, DeferredChunkRange* out, uint32_t room);
inline constexpr uint32_t MinimumDeferredChunkItems = 128;

// The classification job (the data's items in their order): fills the item flags, the
// leftovers, the receiver bounds and the receivers-near-forward byte. mainLightForward: the
// main light is lit forward, so lightmapped and probe-lit nodes go to the leftovers.
struct DeferredClassifyJobRecord {
    DeferredShadingData* data = nullptr;  // one reference, released by the job
    bool mainLightForward = false;
};
void ClassifyDeferredItems(void* record);

// Makes the four targets (target 3 the camera target with highDynamicRange), clears them, and
// records the chunk jobs after the classification fence. Answers the target count; targets
// holds them afterwards.
int32_t RenderDeferredGeometryBuffer(DeferredShadingData& data, RenderTexture* cameraTarget,
                                     RenderTexture* (&targets)[GeometryBuffer::TargetCount], bool highDynamicRange,
                                     const JobFence& classificationFence, const DeferredJobChunk& chunkTemplate);

// The chunk job the device runs for each range; userData is the DeferredShadingData.
void DeferredGeometryJob(DeviceCallbackValue* chunk, void* data);

// Whether the node has a baked lightmap, and whether it is lit by light probes.
bool HasLightmap(const RenderNode& node);
bool UsesProbes(const RenderNode& node);

// Within unless both the item's view depth and its box's nearest depth along the view lie past
// the distance.
bool ItemWithinDistance(float distance, const Matrix4x4f& view, const RenderPassItem& item, const RenderNode& node);

// The stencil bits the node's geometry writes (GeometryStencilBits): from its lightmap and
// probes, the distance, and its layer's slot.
uint32_t NodeGeometryStencilBits(const RenderNode& node, bool withinDistance, const LayerStencilSlots& slots);
