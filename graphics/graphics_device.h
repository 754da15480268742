#pragma once
// GraphicsDevice: the engine's one interface to a graphics back end. The base holds what
// every back end shares: the dynamic geometry buffer (made on first use), the batch
// identifiers (a HandleAllocator) and the running of dynamic-geometry build jobs; a back end
// supplies the draw of a dynamic-geometry chunk. Back ends here: the null device
// (graphics/null_graphics_device.h), which draws nothing, and the recording device
// (graphics/recording_graphics_device.h), which records what it is asked to do, for tests.
//
// Threads and locks: the device belongs to the thread that renders with it
// (GetThreadGraphicsDevice). Build jobs run on the main job queue's workers when one exists,
// else inline on the calling thread; they touch only their own request's vertices.
// bufferLock guards the creation of the dynamic buffer; pendingLock guards the list of
// batches whose jobs are still running. Neither is held while the other is taken.

#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/handle_allocator.h"
#include "core/threads/job_fence.h"
#include "graphics/dynamic_geometry_buffer.h"

// One geometry request of a batch: the caller fills the count and stride, the device the
// vertex pointer (null when nothing could be reserved).
struct DynamicGeometryRequest {
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    void* vertices = nullptr;
};

// The head of a caller's batch block: its identifier (from the device's handle allocator)
// and its requests, one per job. The block is the caller's until the device hands it to the
// free function.
struct DynamicGeometryBatch {
    uint32_t batchId = 0;
    DynamicGeometryRequest* requests = nullptr;
};

// Builds the geometry of request index; releases the batch block after every build ran.
using DynamicGeometryBuildFunction = void (*)(DynamicGeometryBatch* batch, uint32_t index);
using DynamicGeometryFreeFunction = void (*)(DynamicGeometryBatch* batch);

class GraphicsDevice {
public:
    GraphicsDevice();
    virtual ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // The device's dynamic vertex buffer, created on first use.
    DynamicGeometryBuffer& GetDynamicGeometryBuffer();
    HandleAllocator& GetHandleAllocator() { return handleAllocator; }

    // Reserves count x stride bytes for every request (one chunk for the batch, requests
    // packed in order), fills each request's vertex pointer, runs build once per request
    // and then freeBatch once, and answers the chunk handle. Reservations are summed in 64 bits:
    // a batch over 4 GB, or one the buffer refuses, gets no vertices (pointers stay null,
    // the builds still run and freeBatch is still called) and the handle {0, 0, -1, frame}.
    // passCount is 1 (one build per request).
    void RunDynamicGeometryJobs(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                DynamicGeometryBatch* batch, int32_t jobCount, int32_t passCount,
                                DynamicGeometryChunk& outChunk);
    // Completes the batch of that identifier: waits for its jobs and frees the identifier.
    void CompleteBatch(uint32_t batchId);

    // Draws vertexCount vertices of vertexStride bytes of a valid chunk, from byte
    // firstByte, as one triangle strip.
    virtual void DrawDynamicGeometryStrip(const DynamicGeometryChunk& chunk, uint32_t firstByte, uint32_t vertexCount,
                                          uint32_t vertexStride) = 0;

    // Ends the frame of the dynamic buffer (its chunks become stale).
    void BeginFrame();

protected:
    struct PendingBatch {
        uint32_t batchId;
        JobFence fence;
    };

    // Runs the builds, then freeBatch; the recording device may hold them back. The default runs
    // them on the main job queue, or inline without one.
    virtual void RunBuilds(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                           DynamicGeometryBatch* batch, int32_t jobCount);
    // Runs every build and then freeBatch on the calling thread.
    static void RunBuildsInline(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                DynamicGeometryBatch* batch, int32_t jobCount);

private:
    Mutex bufferLock;
    DynamicGeometryBuffer* dynamicBuffer = nullptr;
    HandleAllocator handleAllocator;
    Mutex pendingLock;
    DynamicArray<PendingBatch> pendingBatches;
};

// The device the calling thread renders with (null until one is set for the thread).
GraphicsDevice* GetThreadGraphicsDevice();
void SetThreadGraphicsDevice(GraphicsDevice* device);
