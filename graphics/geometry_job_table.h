#pragma once
// Write jobs: a caller maps device buffers or reserves a dynamic geometry chunk, hands the write
// pointers to jobs, and later, by a job handle id from the device's HandleAllocator, waits for
// those jobs and closes the writes. Every device keeps one GeometryJobTable, whose records are
// indexed by the low 24 bits of the handle ids.
//
// A record is idle (all zero), holds mapped buffers, or holds chunk counts; scheduling moves it
// to the second or third state, releasing back to idle. The table holds one chunk: a geometry
// job must be finished before the next is scheduled (asserted).
//
// Threads: jobs write through their pointers on workers (or inline on the calling thread when
// there is no main job queue); scheduling and finishing happen on the thread that renders with
// the device. Releasing waits on the record's fence, so no write is closed while a job runs; the
// table's lock serialises releases on threaded devices.

#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device_types.h"

class GraphicsDevice;

// One entry of a geometry write: the caller fills the counts and the stride, the device the
// pointers (null when the entry has no vertices or indices, or nothing could be reserved).
struct DynamicGeometryRequest {
    void* vertices = nullptr;
    void* indices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
};

// The header of a geometry write: its entries, the caller's own data and the handle id that
// FinishGeometryWriteJob is later given. The block is the caller's; its completion function
// may free it.
struct DynamicGeometryBatch {
    DynamicGeometryRequest* requests = nullptr;
    void* callerData = nullptr;
    uint32_t batchId = 0;
};

// What a buffer write job receives.
struct BufferWriteOutput {
    void* firstPointer = nullptr;
    void* secondPointer = nullptr;
    uint32_t firstSize = 0;
    uint32_t secondSize = 0;
};

// One buffer write: up to two sources, each mapped from its offset for its size.
struct BufferWriteEntry {
    uint32_t handleId = 0;
    BufferWriteOutput* output = nullptr;
    GraphicsBuffer* firstSource = nullptr;
    uint32_t firstOffset = 0;
    uint32_t firstSize = 0;
    GraphicsBuffer* secondSource = nullptr;
    uint32_t secondOffset = 0;
    uint32_t secondSize = 0;
};

struct GeometryJobRecord {
    GraphicsBuffer* firstBuffer = nullptr;
    GraphicsBuffer* secondBuffer = nullptr;
    uint32_t firstSize = 0;
    uint32_t secondSize = 0;
    JobFence fence;
    uint32_t chunkVertexCount = 0;  // in units of the chunk's stride
    uint32_t chunkIndexCount = 0;
};

class GeometryJobTable {
public:
    GeometryJobTable();
    ~GeometryJobTable();
    GeometryJobTable(const GeometryJobTable&) = delete;
    GeometryJobTable& operator=(const GeometryJobTable&) = delete;

    void ScheduleBufferJobs(GraphicsDevice& device, BufferWriteJobFunction job, BufferWriteEntry* entries,
                            int32_t count);
    // Reserves one chunk for the entries (common stride the least common multiple of theirs,
    // each entry aligned to its own stride, sizes summed in 64 bits), gives every entry its
    // pointers and schedules job over the entries, then completion. A write over 4 GB, or one the
    // buffer refuses, gets no pointers (reported when over 4 GB); its jobs and completion run.
    void ScheduleGeometryJob(GraphicsDevice& device, GeometryWriteJobFunction job,
                             GeometryWriteCompletionFunction completion, DynamicGeometryBatch* header,
                             int32_t count, int32_t topology, ChunkHandle& outChunk);
    // Waits for the record's jobs and closes its writes; an index beyond the records does nothing.
    void Release(GraphicsDevice& device, uint32_t index);
    void ReleaseAll(GraphicsDevice& device);

    uint32_t RecordCount() const { return records.Size(); }
    const GeometryJobRecord& RecordAt(uint32_t index) const { return records[index]; }
    const ChunkHandle& Chunk() const { return chunk; }

private:
    bool GrowToCover(uint32_t index);
    void ReleaseRecord(GraphicsDevice& device, GeometryJobRecord& record);

    DynamicArray<GeometryJobRecord> records;
    ChunkHandle chunk;
    Mutex lock;
};

// Least common multiple of the strides by Euclid's greatest common divisor; 0 strides are
// skipped, and no stride at all gives 1. Answers 0 when it passes 32 bits.
uint32_t CommonVertexStride(const DynamicGeometryRequest* requests, int32_t count);
