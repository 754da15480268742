#pragma once
// The forward technique of one list of draw items (the opaque list, the transparent list or the
// leftovers of a deferred-style opaque pass). RenderForward prepares on the main thread what the
// draw jobs need: a copy of the items with the sub-shader each draws with, one light set per
// item (render/lighting/object_light_assignment.h), one draw record per accepted shader pass,
// and the sort of the records as a job (forward_record_order.h). ForwardRenderLoop::Run then
// brackets the drawing with the pass's camera events and records the sorted records in chunks
// through GraphicsDevice::RunRenderJobs (forward_draw_jobs.cpp).
//
// A ForwardRenderLoop is a counted block (LabelTempShared, 16-byte aligned): RenderForward holds
// the first reference and every chunk of its draw jobs one more; it holds one reference on the
// camera's render loop. Jobs only read it.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "core/threads/job_fence.h"
#include "render/lighting/object_light_assignment.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/shadows/forward_shadows.h"

class CameraCullingResults;
class ShaderPassRuntime;

// A shader pass's lighting kind as the forward pass treats it (the pass type of the pass's tags).
namespace ForwardPassKind {
constexpr uint32_t NoLights = 0;
constexpr uint32_t Vertex = 1;
constexpr uint32_t VertexLightmapFirst = 2;
constexpr uint32_t VertexLightmapSecond = 3;
constexpr uint32_t MainLight = 4;
constexpr uint32_t AdditionalLight = 5;
}  // namespace ForwardPassKind

// Bits of a record's packed word.
namespace ForwardRecordBit {
constexpr uint32_t PassIndexMask = 0xFFu;
constexpr uint32_t KindShift = 8;
constexpr uint32_t KindMask = 0xFFu << KindShift;
constexpr uint32_t FirstPass = 1u << 24;
constexpr uint32_t MultiPass = 1u << 25;
constexpr uint32_t FirstGrab = 1u << 26;
constexpr uint32_t LightmappedOrProbes = 1u << 27;
}  // namespace ForwardRecordBit

// Bits of the loop's flags.
namespace ForwardLoopFlag {
constexpr uint32_t ShadowsPresent = 1u << 0;
constexpr uint32_t DynamicBatching = 1u << 1;
constexpr uint32_t Instancing = 1u << 2;
constexpr uint32_t SoftShadows = 1u << 3;
// A grab pass is drawn: the records are drawn in one job.
constexpr uint32_t GrabPass = 1u << 4;
}  // namespace ForwardLoopFlag

// One draw of one accepted shader pass of one item.
struct ForwardDrawRecord {
    const ShaderPassRuntime* pass = nullptr;
    int32_t itemIndex = 0;
    uint32_t packed = 0;

    uint32_t PassIndex() const { return packed & ForwardRecordBit::PassIndexMask; }
    uint32_t Kind() const { return (packed & ForwardRecordBit::KindMask) >> ForwardRecordBit::KindShift; }
};

class alignas(16) ForwardRenderLoop : public RefCountedObject {
public:
    // RenderForward's loop, and the loop a test drives the order and the jobs through.
    static ForwardRenderLoop* Create(CameraRenderLoop& renderLoop);

    // Runs a prepared loop: camera events 10/11 (opaque) or 16/17 (transparent) around the draw
    // jobs, which start after sortFence.
    void Run(const JobFence& sortFence, bool opaqueOrdering, bool leftovers, bool clearFirst,
             uint32_t cameraSetupFlags);
    // Cuts the records into chunks and records them through the device's render jobs.
    void ScheduleDrawJobs(const JobFence& sortFence, bool opaqueOrdering);

    // The light set of an item (its offset into the light-set bytes).
    const ObjectLightData& LightSetOf(int32_t itemIndex) const;

    CameraRenderLoop* renderLoop = nullptr;
    DynamicArray<RenderPassItem> items{LabelTempShared};
    DynamicArray<uint32_t> lightSetOffsets{LabelTempShared};
    ObjectLightBuffer lightSets{LabelTempShared};
    DynamicArray<ForwardDrawRecord> records{LabelTempShared};
    // The ambient and probe lighting captured at preparation.
    SceneLightingContext lighting;
    // The lights whose shadows the items receive, and their maps once rendered.
    ForwardShadows shadows;
    uint32_t flags = 0;

    // Through CreateRefCounted, which Create calls.
    explicit ForwardRenderLoop(MemoryLabel label) : RefCountedObject(label) {}

protected:
    ~ForwardRenderLoop() override;
};

// The preparation of RenderForward: the item copy with the sub-shaders chosen, the light sets and
// one record per accepted pass, unsorted; null when memory runs out. The caller holds the one
// reference.
ForwardRenderLoop* PrepareForwardLoop(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& items,
                                      const CameraCullingResults& cullResults);

// Draws the items with the forward technique (see the top of this file). opaqueOrdering: the
// opaque order and events; leftovers: the leftovers of a deferred-style pass; clearFirst: the
// camera clears its target before the draws; cameraSetupFlags: for the camera's set-up after
// shadow maps.
void RenderForward(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& items, CameraCullingResults& cullResults,
                   bool opaqueOrdering, bool leftovers, bool clearFirst, uint32_t cameraSetupFlags);

// The records of the chunks a draw pass is cut into: max(records / workers + 1, 128) each, the
// last taking the rest; one chunk for no records. Answers the chunk count and writes each
// chunk's {first, end} into out (room for count entries) when given.
struct ForwardChunkRange {
    uint32_t first;
    uint32_t end;
};
uint32_t ComputeForwardChunks(uint32_t recordCount, uint32_t workers, ForwardChunkRange* out, uint32_t room);
inline constexpr uint32_t MinimumForwardChunkRecords = 128;
