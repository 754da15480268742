/*
 * Turns write requests into running jobs and keeps, per handle, what is needed to finish them.
 * Both schedule methods grow `records` to the handle's index, obtain write pointers from the
 * device, pass them to the jobs and leave a fence in the record, beside either the mapped buffers
 * or the chunk counts. Release takes that same index later, waits on the fence and then closes
 * what the record names. Geometry writes also share the single `chunk` member, which
 * ScheduleGeometryJob sets and ReleaseRecord clears once the chunk is ended.
 */
#include "graphics/geometry_job_table.h"

#include <cassert>

#include "core/log/report.h"
#include "core/threads/job_batch_builder.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"

namespace {

// Handle 0x05000012 uses record 0x12 (18), so ids that differ in the top byte alone share a
// record. The mask also keeps `index + 1` in GrowToCover from wrapping.
constexpr uint32_t RecordIndexMask = 0x00FFFFFFu;
constexpr uint32_t BufferJobReserve = 128;
constexpr int32_t BufferJobBatch = 64;

// From (12, 16) the pairs run (16, 12), (12, 4), (4, 0), giving 4. The first step swaps the
// arguments when a is the smaller.
uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// AlignUp(36, 16) is 48, and a value already on a multiple stays put. A stride of 0 leaves the
// value as it is instead of dividing by zero.
uint64_t AlignUp(uint64_t value, uint32_t stride) { return stride == 0 ? value : (value + stride - 1) / stride * stride; }

}  // namespace

uint32_t CommonVertexStride(const DynamicGeometryRequest* requests, int32_t count)
{
    uint64_t common = 1;
    for (int32_t index = 0; index < count; ++index) {
        const uint32_t stride = requests[index].vertexStride;
        if (stride == 0)
            continue;
        // Strides 12 and 16 go 1, 12, then 12 / 4 * 16 = 48. Both factors are below 2^32 here, so
        // the 64-bit product cannot wrap before the range test sees it.
        common = common / GreatestCommonDivisor(common, stride) * stride;
        if (common > UINT32_MAX)
            return 0;
    }
    return static_cast<uint32_t>(common);
}

GeometryJobTable::GeometryJobTable() : records(LabelGraphicsDevice) {}

// Frees the record storage without going through Release. Waiting for jobs and closing writes need
// the device, so ReleaseAll has to run before this.
GeometryJobTable::~GeometryJobTable() { records.ClearAndFree(); }

// Makes records[index] usable, or returns false with the size unchanged. Capacity doubles unless
// that is still too small: from 128, index 300 needs 301 because 256 does not reach it; from 0,
// doubling gives 0 and index + 1 decides.
bool GeometryJobTable::GrowToCover(uint32_t index)
{
    if (index < records.Size())
        return true;
    uint32_t capacity = records.Capacity() * 2;
    if (capacity < index + 1)
        capacity = index + 1;
    if (!records.Reserve(capacity))
        return false;
    const uint32_t oldSize = records.Size();
    records.Resize(index + 1);
    // Indices jumped over are reset too: growing from 4 records to cover index 6 fills 4, 5 and 6,
    // so Release on a handle that was never scheduled finds an idle record.
    for (uint32_t fresh = oldSize; fresh <= index; ++fresh)
        records[fresh] = GeometryJobRecord{};
    return true;
}

// Maps the sources of each entry on the calling thread, notes them in the entry's record and then
// starts the job with the entry's output block. A null job still leaves the mappings open for
// Release to close.
void GeometryJobTable::ScheduleBufferJobs(GraphicsDevice& device, BufferWriteJobFunction job,
                                          BufferWriteEntry* entries, int32_t count)
{
    if (entries == nullptr || count <= 0)
        return;
    records.Reserve(BufferJobReserve);
    JobQueue* queue = JobQueue::Get();
    JobBatchBuilder* batch = nullptr;
    // The builder is constructed in this storage only when a queue exists, which is why its
    // destructor is called by hand at the end.
    alignas(JobBatchBuilder) unsigned char batchStorage[sizeof(JobBatchBuilder)];
    if (queue != nullptr)
        batch = new (batchStorage) JobBatchBuilder(0, BufferJobBatch);
    for (int32_t index = 0; index < count; ++index) {
        BufferWriteEntry& entry = entries[index];
        const uint32_t recordIndex = entry.handleId & RecordIndexMask;
        // An entry whose record cannot be made is skipped before anything is mapped, since no
        // Release could close it later.
        if (!GrowToCover(recordIndex)) {
            ReportAt("The write-job table could not grow; a buffer write job is not run", ReportMode::Error);
            continue;
        }
        GeometryJobRecord& record = records[recordIndex];
        BufferWriteOutput* output = entry.output;
        struct Source {
            GraphicsBuffer* buffer;
            uint32_t offset;
            uint32_t size;
            GraphicsBuffer** remembered;
            uint32_t* rememberedSize;
            void** pointer;
            uint32_t* outSize;
        };
        // Without an output block the pointers land in this throwaway local. The buffers are still
        // mapped and recorded, and the job is handed null.
        BufferWriteOutput ignored;
        BufferWriteOutput& out = output != nullptr ? *output : ignored;
        const Source sources[2] = {
            {entry.firstSource, entry.firstOffset, entry.firstSize, &record.firstBuffer, &record.firstSize,
             &out.firstPointer, &out.firstSize},
            {entry.secondSource, entry.secondOffset, entry.secondSize, &record.secondBuffer, &record.secondSize,
             &out.secondPointer, &out.secondSize},
        };
        for (const Source& source : sources) {
            if (source.buffer == nullptr)
                continue;
            void* pointer = device.BeginBufferWrite(source.buffer, source.offset, source.size);
            // Only a successful mapping is remembered, so Release does not end a write that never
            // began. The output still gets the size, so a job has to test the pointer and not the
            // size.
            if (pointer != nullptr) {
                *source.remembered = source.buffer;
                *source.rememberedSize = source.size;
            }
            *source.pointer = pointer;
            *source.outSize = source.size;
        }
        if (job == nullptr)
            continue;
        if (batch != nullptr) {
            batch->ScheduleJob(record.fence, job, output, JobFence{});
        } else {
            // Inline execution must first wait for an earlier job still held by the same record.
            record.fence.Sync();
            job(output);
        }
    }
    if (batch != nullptr) {
        batch->Kick();
        batch->~JobBatchBuilder();
    }
}

void GeometryJobTable::ScheduleGeometryJob(GraphicsDevice& device, GeometryWriteJobFunction job,
                                           GeometryWriteCompletionFunction completion, DynamicGeometryBatch* header,
                                           int32_t count, int32_t topology, ChunkHandle& outChunk)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    assert((buffer == nullptr || (chunk.vertices == nullptr && chunk.indices == nullptr) ||
            !buffer->IsChunkValid(chunk)) &&
           "a geometry write job must be finished before the next one is scheduled");
    // Set before any early return, so a caller whose write is refused sees null pointers.
    outChunk = ChunkHandle{nullptr, nullptr, -1, buffer != nullptr ? buffer->FrameId() : 0};
    if (header == nullptr)
        return;
    // A bad count becomes an empty write, which still reaches RunGeometryWriteJobs with the
    // completion function.
    if (count < 0 || header->requests == nullptr)
        count = 0;
    DynamicGeometryRequest* requests = header->requests;

    // 1-2. The common stride and the packed sizes, in 64 bits.
    const uint32_t commonStride = CommonVertexStride(requests, count);
    uint64_t vertexBytes = 0;
    uint64_t indexTotal = 0;
    for (int32_t index = 0; index < count; ++index) {
        const DynamicGeometryRequest& request = requests[index];
        // Three vertices of stride 12 end at 36; two of stride 16 then start at 48 and end at 80.
        if (request.vertexCount != 0)
            vertexBytes = AlignUp(vertexBytes, request.vertexStride) + uint64_t(request.vertexCount) * request.vertexStride;
        indexTotal += request.indexCount;
    }
    // Rounded up to whole common strides: 80 bytes at stride 48 make 2 chunk vertices, or 96
    // bytes. That rounding can itself pass 32 bits, so the product is tested separately below.
    const uint64_t chunkVertices = commonStride != 0 ? (vertexBytes + commonStride - 1) / commonStride : 0;
    const bool tooLarge = commonStride == 0 || vertexBytes > UINT32_MAX || indexTotal * 2 > UINT32_MAX ||
                          chunkVertices * commonStride > UINT32_MAX;
    if (tooLarge)
        ReportAt("A dynamic geometry write needs more than 4 GB of vertices or indices; it is not drawn",
                 ReportMode::Error);

    // 3-4. The chunk, and the counts in the header's record.
    if (!tooLarge && buffer != nullptr && (chunkVertices != 0 || indexTotal != 0))
        buffer->BeginChunk(commonStride, static_cast<uint32_t>(chunkVertices), static_cast<uint32_t>(indexTotal),
                           topology, outChunk);
    const bool reserved = outChunk.vertices != nullptr || outChunk.indices != nullptr;
    chunk = reserved ? outChunk : ChunkHandle{};
    // The batch id is read before the jobs start, because the completion function may free the
    // header.
    const uint32_t recordIndex = header->batchId & RecordIndexMask;
    GeometryJobRecord* record = GrowToCover(recordIndex) ? &records[recordIndex] : nullptr;
    if (record != nullptr && reserved) {
        record->chunkVertexCount = static_cast<uint32_t>(chunkVertices);
        record->chunkIndexCount = static_cast<uint32_t>(indexTotal);
    }

    // 5. The entries' pointers.
    uint64_t vertexOffset = 0;
    uint64_t indicesBefore = 0;
    auto* vertexBase = static_cast<unsigned char*>(outChunk.vertices);
    auto* indexBase = static_cast<uint16_t*>(outChunk.indices);
    for (int32_t index = 0; index < count; ++index) {
        DynamicGeometryRequest& request = requests[index];
        request.vertices = nullptr;
        request.indices = nullptr;
        if (request.vertexCount != 0) {
            // Must repeat the alignment of the sizing loop exactly, or the entries would outgrow
            // the chunk. An offset of 48 at stride 16 is vertex 3 of that entry's own layout.
            vertexOffset = AlignUp(vertexOffset, request.vertexStride);
            if (vertexBase != nullptr)
                request.vertices = vertexBase + vertexOffset;
            vertexOffset += uint64_t(request.vertexCount) * request.vertexStride;
        }
        if (request.indexCount != 0 && indexBase != nullptr)
            request.indices = indexBase + indicesBefore;
        indicesBefore += request.indexCount;
    }

    // 6. The jobs, then the completion; the fence stays in the record.
    JobFence fence;
    device.RunGeometryWriteJobs(job, completion, header, count, fence);
    // With no record nobody could find the fence later, so the jobs are waited for here.
    if (record != nullptr)
        record->fence = fence;
    else
        fence.Sync();
}

void GeometryJobTable::ReleaseRecord(GraphicsDevice& device, GeometryJobRecord& record)
{
    // Jobs of a write that reserved nothing still read the caller's header: they are waited for
    // all the same.
    record.fence.Sync();
    if (record.firstBuffer != nullptr || record.secondBuffer != nullptr) {
        if (record.firstBuffer != nullptr)
            device.EndBufferWrite(record.firstBuffer, record.firstSize);
        if (record.secondBuffer != nullptr)
            device.EndBufferWrite(record.secondBuffer, record.secondSize);
        record.firstBuffer = nullptr;
        record.secondBuffer = nullptr;
        record.firstSize = 0;
        record.secondSize = 0;
    } else if (record.chunkVertexCount != 0 || record.chunkIndexCount != 0) {
        DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
        // The counts are dropped even when the chunk is no longer valid; EndChunk runs just for a
        // valid one.
        if (buffer != nullptr && buffer->IsChunkValid(chunk)) {
            buffer->EndChunk(chunk, record.chunkVertexCount, record.chunkIndexCount);
            chunk = ChunkHandle{};
        }
        record.chunkVertexCount = 0;
        record.chunkIndexCount = 0;
    }
}

void GeometryJobTable::Release(GraphicsDevice& device, uint32_t index)
{
    if (index >= records.Size())
        return;
    const GeometryJobRecord& record = records[index];
    // The fence is part of the idle test because a write that reserved nothing can still have jobs
    // running.
    if (record.fence.group == nullptr && record.firstBuffer == nullptr && record.secondBuffer == nullptr &&
        record.chunkVertexCount == 0 && record.chunkIndexCount == 0)
        return;  // idle: nothing to wait for or close
    if (device.IsThreadedDevice()) {
        MutexLock held(lock);
        ReleaseRecord(device, records[index]);
    } else {
        ReleaseRecord(device, records[index]);
    }
}

void GeometryJobTable::ReleaseAll(GraphicsDevice& device)
{
    for (uint32_t index = 0; index < records.Size(); ++index)
        Release(device, index);
    // A chunk whose write reserved no record counts has nothing left to close.
    chunk = ChunkHandle{};
}
