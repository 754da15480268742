#include "graphics/graphics_device.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"

namespace {

thread_local GraphicsDevice* threadDevice = nullptr;

// What the queued jobs of one batch need; freed by the last step, after freeBatch.
struct QueuedBuilds {
    DynamicGeometryBuildFunction build;
    DynamicGeometryFreeFunction freeBatch;
    DynamicGeometryBatch* batch;
};

void RunQueuedBuild(void* userData, uint32_t index)
{
    const QueuedBuilds* builds = static_cast<const QueuedBuilds*>(userData);
    builds->build(builds->batch, index);
}

void FinishQueuedBuilds(void* userData)
{
    QueuedBuilds* builds = static_cast<QueuedBuilds*>(userData);
    builds->freeBatch(builds->batch);
    DeleteLabelled(builds, LabelTempShared);
}

}  // namespace

GraphicsDevice::GraphicsDevice() : handleAllocator(LabelCoreRecords), pendingBatches(LabelCoreRecords) {}

GraphicsDevice::~GraphicsDevice()
{
    for (PendingBatch& pending : pendingBatches)
        pending.fence.Sync();
    DeleteLabelled(dynamicBuffer, LabelCoreRecords);
    if (threadDevice == this)
        threadDevice = nullptr;
}

DynamicGeometryBuffer& GraphicsDevice::GetDynamicGeometryBuffer()
{
    MutexLock lock(bufferLock);
    if (dynamicBuffer == nullptr)
        dynamicBuffer = NewLabelled<DynamicGeometryBuffer>(LabelCoreRecords);
    return *dynamicBuffer;
}

void GraphicsDevice::BeginFrame() { GetDynamicGeometryBuffer().BeginFrame(); }

void GraphicsDevice::RunDynamicGeometryJobs(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                            DynamicGeometryBatch* batch, int32_t jobCount, int32_t passCount,
                                            DynamicGeometryChunk& outChunk)
{
    (void)passCount;  // one build per request: the only pass count the callers use
    DynamicGeometryBuffer& buffer = GetDynamicGeometryBuffer();
    outChunk = DynamicGeometryChunk{0, 0, -1, buffer.FrameId()};
    if (jobCount <= 0) {
        freeBatch(batch);
        return;
    }
    uint64_t total = 0;
    for (int32_t index = 0; index < jobCount; ++index) {
        const DynamicGeometryRequest& request = batch->requests[index];
        total += uint64_t(request.vertexCount) * request.vertexStride;
    }
    unsigned char* base = nullptr;
    if (total > UINT32_MAX)
        ReportAt("A dynamic geometry batch needs more than 4 GB of vertices; it is not drawn", ReportMode::Error);
    else
        base = static_cast<unsigned char*>(buffer.Allocate(static_cast<uint32_t>(total), outChunk));
    uint64_t offset = 0;
    for (int32_t index = 0; index < jobCount; ++index) {
        DynamicGeometryRequest& request = batch->requests[index];
        request.vertices = base != nullptr ? base + offset : nullptr;
        offset += uint64_t(request.vertexCount) * request.vertexStride;
    }
    RunBuilds(build, freeBatch, batch, jobCount);
}

void GraphicsDevice::RunBuilds(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                               DynamicGeometryBatch* batch, int32_t jobCount)
{
    JobQueue* queue = JobQueue::Get();
    QueuedBuilds* builds = queue != nullptr ? NewLabelled<QueuedBuilds>(LabelTempShared) : nullptr;
    if (builds == nullptr) {
        RunBuildsInline(build, freeBatch, batch, jobCount);
        return;
    }
    *builds = QueuedBuilds{build, freeBatch, batch};
    PendingBatch pending{batch->batchId, JobFence{}};
    queue->ScheduleJobForEach(pending.fence, &RunQueuedBuild, builds, jobCount, &FinishQueuedBuilds, 0);
    MutexLock lock(pendingLock);
    pendingBatches.PushBack(pending);
}

void GraphicsDevice::RunBuildsInline(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                     DynamicGeometryBatch* batch, int32_t jobCount)
{
    for (int32_t index = 0; index < jobCount; ++index)
        build(batch, static_cast<uint32_t>(index));
    freeBatch(batch);
}

void GraphicsDevice::CompleteBatch(uint32_t batchId)
{
    JobFence fence;
    {
        MutexLock lock(pendingLock);
        for (uint32_t index = 0; index < pendingBatches.Size(); ++index) {
            if (pendingBatches[index].batchId != batchId)
                continue;
            fence = pendingBatches[index].fence;
            pendingBatches[index] = pendingBatches[pendingBatches.Size() - 1];
            pendingBatches.Resize(pendingBatches.Size() - 1);
            break;
        }
    }
    fence.Sync();
    if (handleAllocator.IsValid(batchId))
        handleAllocator.Free(batchId);
}

GraphicsDevice* GetThreadGraphicsDevice() { return threadDevice; }

void SetThreadGraphicsDevice(GraphicsDevice* device) { threadDevice = device; }
