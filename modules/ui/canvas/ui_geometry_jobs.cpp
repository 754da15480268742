/*
 * Sizes the canvas's buffers and sets up one run: record building, sort, batch building and the
 * device's fill, where each step waits for the one before or, without a job queue, simply runs
 * after it. A heap-allocated BatchResult carries the data between the steps. The sort and build
 * jobs free their own argument blocks, and FillGeometry frees the result at the end of a full run.
 * Mesh references travel with the data, from built records to sorted records to entries, so the
 * step that drops the data must also release them.
 */
#include "modules/ui/canvas/ui_geometry_jobs.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "math/color.h"
#include "math/color_space.h"
#include "modules/ui/canvas/ui_batching.h"
#include "modules/ui/canvas/ui_geometry_fill.h"

namespace UIBatching {

namespace {

constexpr uint32_t RunAlignment = 16;
constexpr float ByteScale = 255.0f;

// ======== Run blocks ========

struct BatchResult {
    // Filled by the record jobs through its address, so the result must stay where it is until
    // they are done. SortJob empties it once the records have moved to sorted.
    BuiltRecords built;
    int32_t recordCount = 0;
    UIBatchRecord* sorted = nullptr;
    // Made by BuildBatchesJob and read by FillGeometry, which frees it. It stays null with
    // entryCount 0 when there are no records or memory runs out.
    UIMeshVertexJobEntry* entries = nullptr;
    int32_t entryCount = 0;
};

struct SortArguments {
    BatchResult* result;
    float sortingGridSize;
    int32_t minimumCellSize;
};

struct BuildArguments {
    uint32_t colourWord;
    BatchResult* result;
    UIBatchData* batchData;
};

// The device fills output before the job runs; it must stay the block's first member, since
// the job receives the output's address.
struct FillBlock {
    BufferWriteOutput output;
    // A copy of the batch fence, so that the fill job can wait without reaching into the canvas's
    // batch data.
    JobFence batchFence;
    BatchResult* result;
    FillSettings settings;
};
static_assert(offsetof(FillBlock, output) == 0, "the fill job finds its block from the output record");

template <class T>
T* NewRun()
{
    void* storage = MemAlloc(sizeof(T), RunAlignment, CanvasRunLabel, 0);
    return storage != nullptr ? new (storage) T() : nullptr;
}

template <class T>
void DeleteRun(T* block)
{
    if (block == nullptr)
        return;
    // The object was built by placement new in MemAlloc storage, so its destructor is called by
    // hand before the storage goes back under the same label.
    block->~T();
    MemFree(block, CanvasRunLabel);
}

// A count of 0 and a failed allocation both give null, so callers handle "no records" and "no
// memory" on one path.
template <class T>
T* NewRunArray(int32_t count)
{
    if (count <= 0)
        return nullptr;
    void* storage = MemAlloc(sizeof(T) * size_t(count), RunAlignment, CanvasRunLabel, 0);
    if (storage == nullptr)
        return nullptr;
    T* array = static_cast<T*>(storage);
    for (int32_t i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

// No element destructors run here. Mesh references held by the elements must be released before
// the array is freed.
void DeleteRunArray(void* array)
{
    if (array != nullptr)
        MemFree(array, CanvasRunLabel);
}

// ======== The jobs ========

void SortJob(void* userData)
{
    SortArguments* arguments = static_cast<SortArguments*>(userData);
    BatchResult& result = *arguments->result;
    BuiltRecords& built = result.built;
    // Raw storage: the sort copies every record into its place.
    if (built.recordCount > 0)
        result.sorted = static_cast<UIBatchRecord*>(
            MemAlloc(sizeof(UIBatchRecord) * size_t(built.recordCount), RunAlignment, CanvasRunLabel, 0));
    // Null here means either no records or no memory. Both end as an empty result, so the later
    // jobs still run and free their blocks.
    if (result.sorted != nullptr) {
        const int32_t cell =
            ComputeCellSize(built.recordCount, built.bounds, arguments->sortingGridSize, arguments->minimumCellSize);
        // The built records lie in separate segments with gaps between them, while the output is
        // contiguous: segments of 3 and 2 records fill sorted[0] to sorted[4].
        SortRecordSegments(built.storage, built.segments, built.segmentCount, built.recordCount, result.sorted, cell,
                           built.bounds);
        result.recordCount = built.recordCount;
        // The references now belong to the sorted copies. The old view is reset without releasing,
        // or each mesh would be released twice.
        built = BuiltRecords{};
    } else {
        ReleaseBuiltRecords(built);
        result.recordCount = 0;
    }
    DeleteRun(arguments);
}

void BuildBatchesJob(void* userData)
{
    BuildArguments* arguments = static_cast<BuildArguments*>(userData);
    BatchResult& result = *arguments->result;
    // One entry slot per sorted record. If this fails, entryCount stays 0 and the release below
    // still lets go of every reference the sorted records hold.
    result.entries = NewRunArray<UIMeshVertexJobEntry>(result.recordCount);
    const ColorRGBA32 colour = ColorRGBA32::FromWord(arguments->colourWord);
    if (result.entries != nullptr)
        result.entryCount = BuildGroups(*arguments->batchData, result.sorted, result.entries, result.recordCount,
                                        float(colour.r) / ByteScale, float(colour.g) / ByteScale,
                                        float(colour.b) / ByteScale, float(colour.a) / ByteScale);
    // Records the walk did not take (a batch slot that could not be made) keep their references.
    ReleaseRecordMeshes(result.sorted, result.recordCount);
    DeleteRunArray(result.sorted);
    result.sorted = nullptr;
    DeleteRun(arguments);
}

void FillGeometry(void* outputRecord)
{
    FillBlock* block = static_cast<FillBlock*>(outputRecord);
    // The device job is scheduled without a dependency on the batch fence, so it waits here.
    // Before this point entries and entryCount may still be changing.
    block->batchFence.Sync();
    BatchResult* result = block->result;
    // Called even when the device gave no pointers, because this call also releases the entries'
    // mesh references.
    FillEntries(result->entries, result->entryCount, block->output.firstPointer, block->output.secondPointer,
                block->settings);
    DeleteRunArray(result->entries);
    DeleteRun(result);
    DeleteRun(block);
}

// Runs the job now, or schedules it on the main queue after dependency.
void RunOrSchedule(JobFence& fence, JobFunction job, void* data, const JobFence& dependency)
{
    // The inline path leaves the fence untouched and ignores the dependency, which holds because
    // without a queue the earlier steps have already run to their end.
    if (JobQueue* queue = JobQueue::Get()) {
        queue->ScheduleJob(fence, job, data, dependency, 0);
        return;
    }
    job(data);
}

UICanvasBuffer* NewBuffer(GraphicsDevice& device, bool index)
{
    GraphicsBuffer* made = index ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
    if (made == nullptr)
        return nullptr;
    // Until the holder exists nothing else owns the device buffer, so a failed holder must delete
    // it.
    UICanvasBuffer* holder = CreateRefCounted<UICanvasBuffer>(UICanvasBuffer::HolderLabel, made);
    if (holder == nullptr)
        device.DeleteBuffer(made);
    return holder;
}

void EnsureBuffer(GraphicsDevice& device, UICanvasBuffer*& holder, bool index, uint32_t bytes)
{
    if (holder != nullptr && holder->RefCount() > 1) {
        // Another holder still draws from it: it keeps the old buffer.
        holder->Release();
        holder = nullptr;
    }
    if (holder == nullptr)
        holder = NewBuffer(device, index);
    // A null holder tells the caller that creation failed. A buffer that is already large enough
    // is kept as it is, so sizes never shrink.
    if (holder == nullptr || holder->byteSize >= bytes)
        return;
    // Grown through the device; the contents are rewritten by every fill.
    device.UpdateBuffer(holder->buffer, 0, 1, bytes, nullptr, 0);
    holder->byteSize = bytes;
}

}  // namespace

void EnsureBuffers(UIBatchData& batchData, int32_t vertexCount, int32_t indexCount)
{
    // Done once per canvas and before the device check, so the layout exists even when there is no
    // device.
    if (batchData.vertexFormat == nullptr) {
        ChannelFormatDim formats[VertexChannel::Count];
        std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
        ChannelInfo layout[VertexChannel::Count] = {};
        batchData.vertexStride = int32_t(BuildInterleavedChannels(CanvasVertexChannelMask, formats, layout));
        batchData.vertexFormat = GetVertexFormatCache().GetFormat(layout);
    }
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return;
    // Counted in 64 bits so that the product cannot wrap before the check below. At 60 bytes each,
    // 71,582,788 vertices still fit in 32 bits and one more does not.
    const uint64_t vertexBytes = uint64_t(vertexCount > 0 ? vertexCount : 0) * CanvasVertexStride;
    const uint64_t indexBytes = uint64_t(indexCount > 0 ? indexCount : 0) * 2;
    if (vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX)
        return;
    EnsureBuffer(*device, batchData.vertexBuffer, false, uint32_t(vertexBytes));
    EnsureBuffer(*device, batchData.indexBuffer, true, uint32_t(indexBytes));
}

void ScheduleCanvasBatch(UIBatchData& batchData, int32_t instructionCount, const UIRenderInstruction* instructions,
                         float canvasAlpha, int32_t vertexCount, int32_t indexCount,
                         const CanvasBatchSettings& settings)
{
    // The previous run must be over first, since this one reuses its record storage, batch slots
    // and buffers.
    batchData.WaitForFill();
    batchData.ResetForRun();
    EnsureBuffers(batchData, vertexCount, indexCount);
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    // Checked after the reset, so a canvas with nothing to draw ends up with cleared batch data
    // and no new jobs.
    if (instructionCount <= 0 || vertexCount <= 0 || indexCount <= 0 || device == nullptr ||
        batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr)
        return;

    const uint8_t alphaByte = uint8_t(FloatToIntRounded(canvasAlpha));
    // Red, green and blue are 255, which BuildBatchesJob divides to 1.0, so only alpha differs
    // between canvases.
    const uint32_t colourWord = ColorRGBA32(255, 255, 255, alphaByte).Word();
    BatchResult* result = NewRun<BatchResult>();
    if (result == nullptr)
        return;
    JobFence recordsFence;
    // On false no record job was scheduled, so the result can be deleted without waiting.
    if (!ScheduleRecordBuilding(recordsFence, result->built, batchData.recordStorage, instructions,
                                instructionCount, settings.requireArea != 0)) {
        DeleteRun(result);
        return;
    }
    JobFence sortFence;
    // All three blocks are made before the sort is scheduled. If one is missing, only the record
    // jobs are in flight and the run can still be unwound.
    SortArguments* sortArguments = NewRun<SortArguments>();
    BuildArguments* buildArguments = NewRun<BuildArguments>();
    FillBlock* fill = NewRun<FillBlock>();
    if (sortArguments == nullptr || buildArguments == nullptr || fill == nullptr) {
        // Nothing can follow: wait for the records and let go of everything of the run.
        recordsFence.Sync();
        ReleaseBuiltRecords(result->built);
        DeleteRun(result);
        DeleteRun(sortArguments);
        DeleteRun(buildArguments);
        DeleteRun(fill);
        return;
    }
    *sortArguments = SortArguments{result, settings.sortingGridSize, settings.minimumCellSize};
    RunOrSchedule(sortFence, &SortJob, sortArguments, recordsFence);
    *buildArguments = BuildArguments{colourWord, result, &batchData};
    RunOrSchedule(batchData.fence, &BuildBatchesJob, buildArguments, sortFence);

    // Copied only after the build job has been scheduled, since that call sets the fence.
    fill->batchFence = batchData.fence;
    fill->result = result;
    fill->settings.linearColour = ColorSpace::GetActive() == ColorSpace::Linear ? 1 : 0;
    fill->settings.swizzle = GetGraphicsCaps().needsSwappedVertexColors;
    batchData.deviceJobHandle = device->GetHandleAllocator().Allocate();
    BufferWriteEntry entry;
    entry.handleId = batchData.deviceJobHandle;
    entry.output = &fill->output;
    entry.firstSource = batchData.vertexBuffer->buffer;
    // The sizes cover this run's counts, not the buffers' capacity: 16 vertices and 24 indices ask
    // for 960 and 48 bytes.
    entry.firstSize = uint32_t(vertexCount) * CanvasVertexStride;
    entry.secondSource = batchData.indexBuffer->buffer;
    entry.secondSize = uint32_t(indexCount) * 2;
    // From here on the fill job owns fill and result and may already have freed them, so neither
    // may be touched below.
    device->ScheduleBufferWriteJobs(&FillGeometry, &entry, 1);
    // The local fences are dropped without waiting: the batch fence and the device job carry the
    // chain.
    recordsFence.ZeroWord();
    sortFence.ZeroWord();
}

}  // namespace UIBatching
