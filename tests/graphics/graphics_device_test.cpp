// The device's dynamic geometry: the per-frame buffer and its chunk check, the reservation
// and running of build jobs (inline, on the job queue, held back), batch completion, the
// thread's device and the capability record.

#include "graphics/graphics_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

TEST(DynamicGeometryBuffer, ChunksAreValidOnlyInTheirFrame)
{
    DynamicGeometryBuffer buffer;
    DynamicGeometryChunk chunk;
    ASSERT_NE(buffer.Allocate(96, chunk), nullptr);
    EXPECT_EQ(chunk.size, 96u);
    EXPECT_EQ(chunk.frameId, buffer.FrameId());
    EXPECT_TRUE(buffer.IsChunkValid(chunk));
    EXPECT_FALSE(buffer.IsChunkValid(DynamicGeometryChunk{0, 0, -1, buffer.FrameId()}));
    EXPECT_FALSE(buffer.IsChunkValid(DynamicGeometryChunk{0, 0, 5, buffer.FrameId()}));

    buffer.BeginFrame();
    EXPECT_FALSE(buffer.IsChunkValid(chunk));
    EXPECT_EQ(buffer.ChunkData(chunk), nullptr);
    // The new frame's first allocation has the same id, but not the same frame.
    DynamicGeometryChunk next;
    ASSERT_NE(buffer.Allocate(16, next), nullptr);
    EXPECT_EQ(next.allocationId, chunk.allocationId);
    EXPECT_FALSE(buffer.IsChunkValid(chunk));
    EXPECT_TRUE(buffer.IsChunkValid(next));
}

// A batch block as a caller lays it out: header, then its requests; the builds record
// what they were handed and the order of events.
struct TestBatch : DynamicGeometryBatch {
    DynamicGeometryRequest requests[3];
    std::atomic<int32_t> builds{0};
    std::atomic<int32_t> buildsSeenByFree{-1};
    std::vector<void*> pointers = std::vector<void*>(3);

    explicit TestBatch(uint32_t id)
    {
        batchId = id;
        DynamicGeometryBatch::requests = requests;
        const uint32_t counts[3] = {4, 0, 6};
        for (int i = 0; i < 3; ++i)
            requests[i] = DynamicGeometryRequest{counts[i], 24, nullptr};
    }
    static TestBatch& Of(DynamicGeometryBatch* batch) { return *static_cast<TestBatch*>(batch); }
    static void Build(DynamicGeometryBatch* batch, uint32_t index)
    {
        TestBatch& self = Of(batch);
        self.pointers[index] = batch->requests[index].vertices;
        if (batch->requests[index].vertices != nullptr)
            std::memset(batch->requests[index].vertices, int(index + 1), batch->requests[index].vertexCount * 24);
        self.builds.fetch_add(1);
    }
    static void Free(DynamicGeometryBatch* batch) { Of(batch).buildsSeenByFree = Of(batch).builds.load(); }
};

void ExpectPackedReservation(GraphicsDevice& device, const TestBatch& batch, const DynamicGeometryChunk& chunk)
{
    EXPECT_TRUE(device.GetDynamicGeometryBuffer().IsChunkValid(chunk));
    EXPECT_EQ(chunk.size, (4u + 6u) * 24u);
    const auto* base = static_cast<const unsigned char*>(device.GetDynamicGeometryBuffer().ChunkData(chunk));
    EXPECT_EQ(batch.pointers[0], base);
    EXPECT_EQ(batch.pointers[1], base + 4 * 24);
    EXPECT_EQ(batch.pointers[2], base + 4 * 24);
    EXPECT_EQ(base[0], 1);
    EXPECT_EQ(base[4 * 24], 3);
    EXPECT_EQ(batch.buildsSeenByFree.load(), 3);  // free came after every build
}

TEST(GraphicsDevice, RunsEveryBuildInlineThenFree)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    EXPECT_EQ(&device->GetDynamicGeometryBuffer(), &device->GetDynamicGeometryBuffer());
    TestBatch batch(device->GetHandleAllocator().Allocate());
    DynamicGeometryChunk chunk;
    device->RunDynamicGeometryJobs(&TestBatch::Build, &TestBatch::Free, &batch, 3, 1, chunk);
    ExpectPackedReservation(*device, batch, chunk);
    device->CompleteBatch(batch.batchId);
    EXPECT_FALSE(device->GetHandleAllocator().IsValid(batch.batchId));
    DestroyGraphicsDevice(device);
}

TEST(GraphicsDevice, RunsBuildsOnTheJobQueueAndCompletesTheBatch)
{
    JobQueue::CreateMain("Test.Geometry", 2);
    GraphicsDevice* device = CreateNullGraphicsDevice();
    TestBatch batch(device->GetHandleAllocator().Allocate());
    DynamicGeometryChunk chunk;
    device->RunDynamicGeometryJobs(&TestBatch::Build, &TestBatch::Free, &batch, 3, 1, chunk);
    device->CompleteBatch(batch.batchId);  // waits for the jobs
    ExpectPackedReservation(*device, batch, chunk);
    DestroyGraphicsDevice(device);
    DestroyMainJobQueue();
}

TEST(GraphicsDevice, BatchBeyondFourGigabytesGetsNoVertices)
{
    ReportCapture capture;
    GraphicsDevice* device = CreateNullGraphicsDevice();
    TestBatch batch(device->GetHandleAllocator().Allocate());
    batch.requests[0] = DynamicGeometryRequest{0x10000000u, 24, nullptr};
    DynamicGeometryChunk chunk;
    device->RunDynamicGeometryJobs(&TestBatch::Build, &TestBatch::Free, &batch, 3, 1, chunk);
    EXPECT_EQ(chunk.allocationId, -1);
    EXPECT_FALSE(device->GetDynamicGeometryBuffer().IsChunkValid(chunk));
    for (void* pointer : batch.pointers)
        EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(batch.buildsSeenByFree.load(), 3);
    EXPECT_EQ(capture.CountContaining({"4 GB"}), 1u);
    DestroyGraphicsDevice(device);
}

TEST(GraphicsDevice, RecordingDeviceHoldsBuildsBackAndCopiesDraws)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    device->holdBuilds = true;
    TestBatch batch(device->GetHandleAllocator().Allocate());
    DynamicGeometryChunk chunk;
    device->RunDynamicGeometryJobs(&TestBatch::Build, &TestBatch::Free, &batch, 3, 1, chunk);
    device->CompleteBatch(batch.batchId);
    EXPECT_EQ(batch.builds.load(), 0);
    ASSERT_EQ(device->jobRuns.size(), 1u);
    EXPECT_EQ(device->jobRuns[0].jobCount, 3);
    EXPECT_EQ(device->RunHeldBuilds(), 1u);
    ExpectPackedReservation(*device, batch, chunk);

    device->DrawDynamicGeometryStrip(chunk, 4 * 24, 6, 24);
    ASSERT_EQ(device->draws.size(), 1u);
    ASSERT_EQ(device->draws[0].bytes.size(), 6u * 24u);
    EXPECT_EQ(device->draws[0].bytes[0], 3);
    // A draw past the chunk, or of a stale chunk, copies nothing.
    device->DrawDynamicGeometryStrip(chunk, 4 * 24, 7, 24);
    device->BeginFrame();
    device->DrawDynamicGeometryStrip(chunk, 0, 4, 24);
    EXPECT_TRUE(device->draws[1].bytes.empty());
    EXPECT_TRUE(device->draws[2].bytes.empty());
    DestroyGraphicsDevice(device);
}

TEST(GraphicsDevice, EachThreadHasItsOwnDevice)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    EXPECT_EQ(GetThreadGraphicsDevice(), nullptr);
    SetThreadGraphicsDevice(device);
    EXPECT_EQ(GetThreadGraphicsDevice(), device);
    GraphicsDevice* seenElsewhere = device;
    std::thread other([&] { seenElsewhere = GetThreadGraphicsDevice(); });
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    DestroyGraphicsDevice(device);
    EXPECT_EQ(GetThreadGraphicsDevice(), nullptr);
}

TEST(GraphicsCaps, StartsWithoutSwappedColours) { EXPECT_EQ(GetGraphicsCaps().needsSwappedVertexColors, 0); }

}  // namespace
