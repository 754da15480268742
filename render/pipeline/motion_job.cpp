/*
 * Sorts the motion records of a MotionJob and draws them in chunks on the device's render jobs.
 * ScheduleMotionSort must come first, and its fence goes to ScheduleMotionDraw, which makes the
 * draw jobs depend on it because they walk the records in sorted order. Each chunk owns a copy of
 * the global shader properties and a reference on the job, and the job in turn keeps the camera's
 * render loop alive. The records and items are shared by all chunks and are only read while
 * drawing.
 */
#include "render/pipeline/motion_job.h"

#include <atomic>
#include <bit>

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/draw_job_workers.h"
#include "render/pipeline/forward_render_loop.h"
#include "render/pipeline/render_item_sort.h"
#include "render/pipeline/render_pass_context.h"
#include "render/render_node.h"
#include "render/renderers/renderer_node.h"

namespace {

using RenderItemSort::Ascending;

constexpr uint32_t DistanceBucketShift = 24;
// The value of a node's motion vector field that turns the forced property on; other values leave
// it at 0.
constexpr uint32_t ForcedMotionMode = 2;

// One chunk of records and what its job needs. Counted: the scheduler's reference and the
// device's, which it drops after the job ran.
class alignas(16) MotionJobChunk final : public DeviceCallbackValue {
public:
    // Relaxed order is enough here, since whoever adds a reference already holds one and the chunk
    // cannot vanish meanwhile.
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        // fetch_sub answers the count before the subtraction, so 1 marks the last holder. The
        // acquire-release order makes the other holders' writes visible before the chunk is
        // deleted.
        if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (job != nullptr)
            job->Release();
        DeleteLabelled(this, LabelTempShared);
    }

    // A private copy, so that chunks running side by side share neither properties nor the
    // keywords handed to SetLodFadeAndSign.
    GlobalShaderProperties globals;
    // One reference per chunk.
    MotionJob* job = nullptr;
    // The chunk draws the records from first up to but not including end.
    uint32_t first = 0;
    uint32_t end = 0;

private:
    // Starts at the scheduler's reference, which ScheduleMotionDraw drops after handing the chunks
    // over.
    std::atomic<int32_t> references{1};
};

struct MotionPropertyIds {
    ShaderPropertyId previousViewProjection = ShaderPropertyNameToID(MotionPassProperty::PreviousViewProjection);
    ShaderPropertyId viewProjection = ShaderPropertyNameToID(MotionPassProperty::ViewProjection);
    ShaderPropertyId previousObjectToWorld = ShaderPropertyNameToID(MotionPassProperty::PreviousObjectToWorld);
    ShaderPropertyId deforming = ShaderPropertyNameToID(MotionPassProperty::Deforming);
    ShaderPropertyId forced = ShaderPropertyNameToID(MotionPassProperty::Forced);
    ShaderPropertyId bias = ShaderPropertyNameToID(MotionPassProperty::Bias);
};

// Named on the first motion draw scheduled, on the main thread, before any job reads them.
const MotionPropertyIds& PropertyIds()
{
    // A local static is built once, on the first call; later calls from the jobs only read it.
    static const MotionPropertyIds ids;
    return ids;
}

// The top 8 bits of a float are its sign and the upper seven exponent bits, so a bucket spans a
// factor of four. Keys from 8 up to just under 32 share bucket 0x41, and 40 falls into 0x42.
uint32_t SortKeyBucket(float sortKey) { return std::bit_cast<uint32_t>(sortKey) >> DistanceBucketShift; }

void SortJob(void* data)
{
    MotionJob& job = *static_cast<MotionJob*>(data);
    RenderItemSort::Sort(job.records.begin(), job.records.end(), [&job](const MotionRecord& a, const MotionRecord& b) {
        return CompareMotionRecords(job, a, b);
    });
    // Gives back the reference taken by ScheduleMotionSort. It must be the last step, as it may
    // delete the job along with the records just sorted.
    job.Release();
}

void MotionDrawJob(DeviceCallbackValue* value, void*)
{
    MotionJobChunk& chunk = *static_cast<MotionJobChunk*>(value);
    const MotionJob& job = *chunk.job;
    RenderNodeQueue* queue = job.renderLoop->nodeQueue;
    GraphicsDevice* device = chunk.device != nullptr ? chunk.device : GetThreadGraphicsDevice();
    // Leaving early needs no release, because the chunk's references are dropped by the device and
    // the scheduler.
    if (queue == nullptr || device == nullptr)
        return;
    const MotionPropertyIds& ids = PropertyIds();
    RenderPassContext context(&chunk, *queue, false, false);
    DeferredPropertySheet& pending = context.GetPendingProperties();
    for (uint32_t index = chunk.first; index < chunk.end; ++index) {
        // Flushed before the next record's fade and properties are set, so that work still held by
        // the context is not left to pick up the new values.
        context.Flush();
        const MotionRecord& record = job.records[index];
        const RenderPassItem& item = job.items[uint32_t(record.itemIndex)];
        const RenderNode& node = queue->Node(uint32_t(item.nodeIndex));
        if (record.materialData == nullptr || record.shader == nullptr)
            continue;
        SetLodFadeAndSign(*device, chunk.globals.keywords, node.fadeValue);
        const bool deforming = (node.flags & RendererFlags::DeformingBit) != 0;
        const bool forced = RendererFlags::Field(node.flags, RendererFlags::MotionVectorShift) == ForcedMotionMode;
        // All the properties are set for every drawn record, zeros included, so nothing carries
        // over from the node before.
        pending.SetFloat(ids.deforming, deforming ? MotionFlagSet : 0.0f);
        pending.SetFloat(ids.forced, forced ? MotionFlagSet : 0.0f);
        pending.SetFloat(ids.bias, MotionDepthBias);
        pending.SetMatrix(ids.viewProjection, record.viewProjection.data);
        pending.SetMatrix(ids.previousViewProjection, record.previousViewProjection.data);
        pending.SetMatrix(ids.previousObjectToWorld, record.previousLocalToWorld.data);
        context.DrawNodeNow(chunk.globals, *record.materialData, *record.shader, uint32_t(record.passIndex),
                            uint32_t(item.nodeIndex), item.submesh, deforming);
    }
    // The flush in the loop comes ahead of each record, so the last one needs its own.
    context.Flush();
}

}  // namespace

// Takes over the caller's reference on builtinMaterialData, which may be null. That holds on
// failure too: the reference is released here, and the caller must not release it again.
MotionJob* MotionJob::Create(CameraRenderLoop& loop, MaterialSharedData* builtinMaterialData)
{
    MotionJob* job = CreateRefCounted<MotionJob>(LabelTempShared);
    if (job == nullptr) {
        if (builtinMaterialData != nullptr)
            builtinMaterialData->Release();
        return nullptr;
    }
    loop.Retain();
    job->renderLoop = &loop;
    job->builtinMaterialData = builtinMaterialData;
    return job;
}

MotionJob::~MotionJob()
{
    if (builtinMaterialData != nullptr)
        builtinMaterialData->Release();
    if (renderLoop != nullptr)
        renderLoop->Release();
}

// Each key decides only when the ones before it tie. Two records of the same item compare equal;
// any others are told apart by the item index at the latest.
bool CompareMotionRecords(const MotionJob& job, const MotionRecord& a, const MotionRecord& b)
{
    const RenderPassItem& itemA = job.items[uint32_t(a.itemIndex)];
    const RenderPassItem& itemB = job.items[uint32_t(b.itemIndex)];
    const RenderNode* nodes = job.renderLoop->nodeQueue->Nodes();
    const RenderNode& nodeA = nodes[itemA.nodeIndex];
    const RenderNode& nodeB = nodes[itemB.nodeIndex];
    int order = Ascending(nodeA.sortKey, nodeB.sortKey);
    if (order == 0)
        order = Ascending(itemA.renderQueue, itemB.renderQueue);
    if (order == 0)
        order = Ascending(SortKeyBucket(itemA.sortKey), SortKeyBucket(itemB.sortKey));
    // The minus sign turns the order round: within a bucket the higher sortOrder comes first.
    if (order == 0)
        order = -Ascending(itemA.sortOrder, itemB.sortOrder);
    // Buckets ascend but keys inside one descend. With the earlier keys equal, 10, 20 and 40 are
    // drawn as 20, 10, 40, because 10 and 20 share a bucket.
    if (order == 0)
        order = -Ascending(itemA.sortKey, itemB.sortKey);
    if (order == 0)
        order = Ascending(a.itemIndex, b.itemIndex);
    return order < 0;
}

JobFence ScheduleMotionSort(MotionJob& job)
{
    JobFence fence;
    // Retained before scheduling, since the job may run and release its reference before this
    // function returns. Without a queue the sort runs right here and the fence stays as
    // constructed.
    job.Retain();
    if (JobQueue* queue = JobQueue::Get())
        queue->ScheduleJobWithoutDependency(fence, &SortJob, &job, 0);
    else
        SortJob(&job);
    return fence;
}

void ScheduleMotionDraw(MotionJob& job, const JobFence& sortFence)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (device == nullptr || globals == nullptr || job.renderLoop->nodeQueue == nullptr) {
        // Nothing will be drawn, but the sort is still waited for, so the caller does not go on
        // while it runs. The copy is there because sortFence is const.
        JobFence(sortFence).Sync();
        return;
    }
    // Called for its effect alone: the ids are looked up here, not on a worker.
    PropertyIds();
    const uint32_t recordCount = job.records.Size();
    const uint32_t workers = DrawJobWorkerCount(true);
    // The first call only counts, and the second fills the ranges. With 4 workers, 1000 records
    // give chunks of 251, 251, 251 and 247, while 300 records meet the minimum and give 128, 128
    // and 44. No records still make one empty chunk.
    const uint32_t chunkCount = ComputeForwardChunks(recordCount, workers, nullptr, 0);
    DynamicArray<ForwardChunkRange> ranges(LabelTempShared);
    DynamicArray<DeviceCallbackValue*> values(LabelTempShared);
    if (!ranges.Resize(chunkCount) || !values.Resize(chunkCount)) {
        JobFence(sortFence).Sync();
        return;
    }
    ComputeForwardChunks(recordCount, workers, ranges.Data(), chunkCount);
    for (uint32_t index = 0; index < chunkCount; ++index) {
        auto* chunk = NewLabelled<MotionJobChunk>(LabelTempShared);
        chunk->globals.CopyFrom(*globals);
        // One reference per chunk, given back when that chunk is deleted, so the job lasts until
        // its last chunk is gone.
        job.Retain();
        chunk->job = &job;
        chunk->first = ranges[index].first;
        chunk->end = ranges[index].end;
        // The device drops its own reference after the chunk's job.
        chunk->Retain();
        values[index] = chunk;
    }
    JobFence dependency = sortFence;
    device->RunRenderJobs(int32_t(chunkCount), &MotionDrawJob, values.Data(), nullptr, &dependency);
    // Drops the scheduler's references. A chunk whose job has not run yet lives on through the
    // device's reference; otherwise it is deleted here.
    for (DeviceCallbackValue* value : values)
        value->Release();
}
