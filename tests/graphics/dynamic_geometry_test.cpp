// Dynamic geometry: the buffer's chunks and their quad rewrite, the device's write jobs (geometry
// and buffers, inline and on the job queue, held back), immediate-mode drawing and its shapes,
// and a golden trace of both on the recording device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/immediate_state.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/vertex_format.h"
#include "tests/support/report_capture.h"

namespace {

// ---- Chunks -----------------------------------------------------------------------------------

TEST(DynamicGeometryChunks, AHandleIsValidOnlyInItsFrame)
{
    DynamicGeometryBuffer buffer;
    ChunkHandle chunk;
    ASSERT_TRUE(buffer.BeginChunk(24, 4, 6, GeometryTopology::Triangles, chunk));
    ASSERT_NE(chunk.vertices, nullptr);
    ASSERT_NE(chunk.indices, nullptr);
    buffer.EndChunk(chunk, 4, 6);
    EXPECT_TRUE(buffer.IsChunkValid(chunk));
    // An allocation id of -1 names no chunk, so the handle is invalid even though its frame id is
    // the current one.
    EXPECT_FALSE(buffer.IsChunkValid(ChunkHandle{nullptr, nullptr, -1, buffer.FrameId()}));

    // Validity hangs on the frame id. The old handle still holds its pointers after this call, but
    // it no longer leads to a record.
    EXPECT_EQ(buffer.BeginFrame(), chunk.frameId);  // answers the frame that ended
    EXPECT_FALSE(buffer.IsChunkValid(chunk));
    EXPECT_EQ(buffer.GetChunkRecord(chunk), nullptr);
    // A stale handle given to BeginChunk is replaced by one of the new frame.
    ChunkHandle reused = chunk;
    ASSERT_TRUE(buffer.BeginChunk(24, 1, 0, GeometryTopology::Points, reused));
    EXPECT_EQ(reused.frameId, buffer.FrameId());
    EXPECT_TRUE(buffer.IsChunkValid(reused));
    // No indices were asked for, so the stale index pointer from the old handle must have been
    // overwritten with null.
    EXPECT_EQ(reused.indices, nullptr);
}

TEST(DynamicGeometryChunks, AnEmptyChunkTakesNoMemory)
{
    DynamicGeometryBuffer buffer;
    ChunkHandle chunk;
    // Zero counts are a success, not a failure: the chunk gets a record but no memory. A caller
    // therefore can't take a true result as proof that the pointers may be written to.
    ASSERT_TRUE(buffer.BeginChunk(88, 0, 0, GeometryTopology::Triangles, chunk));
    EXPECT_EQ(chunk.vertices, nullptr);
    EXPECT_EQ(chunk.indices, nullptr);
    const ChunkRecord* record = buffer.GetChunkRecord(chunk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertexMemory, nullptr);
    EXPECT_EQ(record->indexMemory, nullptr);
}

TEST(DynamicGeometryChunks, EmulatedQuadsBecomeTriangles)
{
    // The quad rewrite under test applies when the device has no native quads, so the test stops
    // here if that capability is on.
    ASSERT_EQ(GetGraphicsCaps().supportsNativeQuads, 0);
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    DynamicGeometryBuffer& buffer = *device->GetDynamicGeometryBuffer();

    // Ten vertices without indices: two quads, the last two vertices dropped.
    ChunkHandle chunk;
    ASSERT_TRUE(buffer.BeginChunk(12, 10, 0, GeometryTopology::Quads, chunk));
    buffer.EndChunk(chunk, 10, 0);
    buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].topology, GeometryTopology::Triangles);
    // A quad a, b, c, d becomes the triangles a, b, c and a, c, d. The second quad starts at
    // vertex 4, which gives 4, 5, 6 and 4, 6, 7: twelve indices in all.
    EXPECT_EQ(device->draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    ASSERT_EQ(device->draws[0].ranges.size(), 1u);
    EXPECT_EQ(device->draws[0].ranges[0].indexCount, 12u);

    // With quad indices the caller's corners are rewritten.
    ChunkHandle indexed;
    ASSERT_TRUE(buffer.BeginChunk(12, 8, 4, GeometryTopology::Quads, indexed));
    // The corners run downwards so that the caller's own indices can be told from generated ones:
    // 7, 5, 3, 1 must give 7, 5, 3 and 7, 3, 1.
    const uint16_t corners[4] = {7, 5, 3, 1};
    std::memcpy(indexed.indices, corners, sizeof(corners));
    buffer.EndChunk(indexed, 8, 4);
    buffer.DrawChunk(indexed, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[1].indices, (std::vector<uint16_t>{7, 5, 3, 7, 3, 1}));

    // Fewer than four vertices make no quad: nothing is drawn.
    ChunkHandle small;
    ASSERT_TRUE(buffer.BeginChunk(12, 3, 0, GeometryTopology::Quads, small));
    buffer.EndChunk(small, 3, 0);
    buffer.DrawChunk(small, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device->draws.size(), 2u);
    DestroyGraphicsDevice(device);
}

TEST(DynamicGeometryChunks, SubRangesBecomeDrawRanges)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    DynamicGeometryBuffer& buffer = *device->GetDynamicGeometryBuffer();
    ChunkHandle chunk;
    ASSERT_TRUE(buffer.BeginChunk(16, 10, 0, GeometryTopology::TriangleStrip, chunk));
    buffer.EndChunk(chunk, 10, 0);
    // The two ranges split the ten vertices into 0 to 3 and 4 to 9. They must arrive as two ranges
    // of a single draw, not as two draws.
    const ChunkSubRange ranges[2] = {{16, 0, 4, 0, 0}, {16, 4, 6, 0, 0}};
    buffer.DrawChunk(chunk, 5, 1, nullptr, ranges, 2);
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    ASSERT_EQ(draw.ranges.size(), 2u);
    EXPECT_EQ(draw.ranges[1].firstVertex, 4u);
    EXPECT_EQ(draw.ranges[1].vertexCount, 6u);
    EXPECT_EQ(draw.ranges[1].topology, GeometryTopology::TriangleStrip);
    // 10 vertices of 16 bytes: the chunk's data is handed over once for both ranges.
    EXPECT_EQ(draw.bytes.size(), 160u);
    // A stale chunk draws nothing.
    buffer.BeginFrame();
    buffer.DrawChunk(chunk, 5, 1, nullptr, ranges, 2);
    EXPECT_EQ(device->draws.size(), 1u);
    DestroyGraphicsDevice(device);
}

TEST(DynamicGeometryChunks, ARetiredLatestChunkGivesItsMemoryToTheNextAndPagesOutliveTheFrame)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    DynamicGeometryBuffer& buffer = *device->GetDynamicGeometryBuffer();
    // Begins and closes a chunk with the same counts, so each call leaves a finished chunk that
    // can be drawn or retired.
    const auto begin = [&](uint32_t vertices, uint32_t indices) {
        ChunkHandle chunk;
        EXPECT_TRUE(buffer.BeginChunk(88, vertices, indices, GeometryTopology::Points, chunk));
        buffer.EndChunk(chunk, vertices, indices);
        return chunk;
    };
    const ChunkHandle first = begin(768, 6);
    std::memset(first.vertices, 1, 88 * 768);
    buffer.DrawChunk(first, 1, 1, nullptr, nullptr, 0);
    buffer.RetireChunk(first);
    // The frame has not ended, so it is the retiring alone that makes this second draw do nothing.
    buffer.DrawChunk(first, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device->draws.size(), 1u) << "a retired chunk draws nothing";
    EXPECT_EQ(device->draws[0].bytes, std::vector<unsigned char>(88 * 768, 1)) << "drawn before retiring";

    // The retired chunk was the arena's latest: its vertices and indices serve the next, whatever its size.
    const ChunkHandle larger = begin(1000, 0);
    // The new chunk needs 1000 * 88 = 88000 bytes against the 67584 of the retired one, yet it
    // must start at the same address.
    EXPECT_EQ(larger.vertices, first.vertices);

    // Only the latest chunk gives memory back: an older one keeps its memory to the frame's end.
    const ChunkHandle after = begin(10, 0);
    // The chunk in after was begun later, so larger is no longer the latest when it is retired,
    // and the next chunk must not land on either of them.
    buffer.RetireChunk(larger);
    const ChunkHandle next = begin(10, 0);
    EXPECT_NE(next.vertices, larger.vertices);
    EXPECT_NE(next.vertices, after.vertices);
    std::memset(after.vertices, 2, 88 * 10);
    buffer.DrawChunk(after, 1, 1, nullptr, nullptr, 0);
    EXPECT_EQ(device->draws.back().bytes, std::vector<unsigned char>(88 * 10, 2)) << "the older chunk is intact";

    // A stale handle changes nothing; the next frame writes into the pages the last one used.
    buffer.BeginFrame();
    // This handle belongs to the frame that just ended. Retiring it must not disturb the new
    // frame, whose first chunk again starts at the first address of the last one.
    buffer.RetireChunk(next);
    EXPECT_EQ(begin(768, 0).vertices, first.vertices);
    DestroyGraphicsDevice(device);
}

// ---- Write jobs -------------------------------------------------------------------------------

// A geometry write as a caller lays it out: the header, then its entries; the jobs record what
// they were handed.
struct TestWrite : DynamicGeometryBatch {
    // Room for three entries; the constructor copies its list without checking the length, so a
    // test must not pass more.
    DynamicGeometryRequest entries[3];
    // Atomic because on a job queue several jobs of one write may count themselves at the same
    // time.
    std::atomic<int32_t> jobs{0};
    // Starts at -1 so that a completion that has not run differs from one that ran and saw no
    // jobs.
    std::atomic<int32_t> jobsSeenByCompletion{-1};

    TestWrite(uint32_t id, std::initializer_list<DynamicGeometryRequest> list)
    {
        batchId = id;
        // The batch points into this very object, so a TestWrite must stay where it is and outlive
        // its jobs and their completion.
        requests = entries;
        int32_t index = 0;
        for (const DynamicGeometryRequest& request : list)
            entries[index++] = request;
    }
    // Fills the entry's vertices with its index plus one, so the bytes tell which job wrote them
    // and differ from zero. An entry without memory is skipped but still counted, which lets tests
    // of empty and refused writes see that their jobs ran.
    static void Job(void* header, uint32_t index)
    {
        auto& self = *static_cast<TestWrite*>(header);
        const DynamicGeometryRequest& entry = self.entries[index];
        if (entry.vertices != nullptr)
            std::memset(entry.vertices, int(index + 1), size_t(entry.vertexCount) * entry.vertexStride);
        self.jobs.fetch_add(1);
    }
    // Notes how many jobs had finished when the completion ran. If that equals the number of
    // entries, the completion came after the last job.
    static void Complete(void* header)
    {
        auto& self = *static_cast<TestWrite*>(header);
        self.jobsSeenByCompletion = self.jobs.load();
    }
};

// The two pointers start null and are filled in by scheduling. Mind the order: the stride comes
// before the indices here, but after them in the request itself.
DynamicGeometryRequest Entry(uint32_t vertices, uint32_t stride, uint32_t indices = 0)
{
    return DynamicGeometryRequest{nullptr, nullptr, vertices, indices, stride};
}

TEST(GeometryWriteJobs, EntriesShareOneChunkAtTheirOwnAlignment)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // The strides 12, 16 and 12 differ on purpose, so that the entries can't simply be packed one
    // behind the other.
    TestWrite write(device->GetHandleAllocator().Allocate(), {Entry(3, 12, 6), Entry(2, 16, 0), Entry(1, 12, 3)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &write, 3, GeometryTopology::Triangles,
                                      &chunk);
    ASSERT_NE(chunk.vertices, nullptr);
    const auto* base = static_cast<unsigned char*>(chunk.vertices);
    // 36 bytes, aligned to 16: 48; 32 more: 80, aligned to 12: 84; 12 more: 96 bytes, two of stride 48.
    EXPECT_EQ(static_cast<unsigned char*>(write.entries[0].vertices), base);
    EXPECT_EQ(static_cast<unsigned char*>(write.entries[1].vertices), base + 48);
    EXPECT_EQ(static_cast<unsigned char*>(write.entries[2].vertices), base + 84);
    EXPECT_EQ(write.entries[0].indices, chunk.indices);
    EXPECT_EQ(write.entries[1].indices, nullptr);  // no indices of its own
    EXPECT_EQ(static_cast<uint16_t*>(write.entries[2].indices), static_cast<uint16_t*>(chunk.indices) + 6);
    // The low bits of a batch id are the index of its record in the write job table.
    const uint32_t index = write.batchId & HandleAllocator::IndexMask;
    // The count is in units of the shared stride, not in the callers' vertices: 48 is the smallest
    // multiple of both 12 and 16, and 96 / 48 = 2, although the entries hold six vertices.
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).chunkVertexCount, 2u);
    // 6 + 0 + 3 indices; this is also why the third entry's indices start 6 after the chunk's.
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).chunkIndexCount, 9u);
    EXPECT_EQ(write.jobsSeenByCompletion.load(), 3);  // the completion came after every job

    // Finishing closes the chunk with the counts kept in the table, which is how its record comes
    // to hold stride 48 and two vertices, and then clears the table's own entry.
    device->FinishGeometryWriteJob(write.batchId);
    const ChunkRecord* record = device->GetDynamicGeometryBuffer()->GetChunkRecord(chunk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stride, 48u);
    EXPECT_EQ(record->vertexCount, 2u);
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).chunkVertexCount, 0u);
    EXPECT_EQ(device->GetWriteJobTable().Chunk().allocationId, -1);
    // Released twice: the second time does nothing.
    device->FinishGeometryWriteJob(write.batchId);
    // The device records each call it receives, so the second release counts here although it
    // changed nothing.
    EXPECT_EQ(device->CountOf(72), 2u);
    DestroyGraphicsDevice(device);
}

TEST(GeometryWriteJobs, AnEmptyWriteReservesNothingAndStillRunsItsJobs)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // Both entries have a stride but no vertices, so nothing is reserved and the handle keeps the
    // id -1. The jobs still run, because a caller may rely on its completion being called.
    TestWrite write(device->GetHandleAllocator().Allocate(), {Entry(0, 24), Entry(0, 12)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &write, 2, GeometryTopology::Triangles,
                                      &chunk);
    EXPECT_EQ(chunk.allocationId, -1);
    EXPECT_EQ(write.entries[0].vertices, nullptr);
    const uint32_t index = write.batchId & HandleAllocator::IndexMask;
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).chunkVertexCount, 0u);
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).chunkIndexCount, 0u);
    EXPECT_EQ(write.jobsSeenByCompletion.load(), 2);
    device->FinishGeometryWriteJob(write.batchId);
    DestroyGraphicsDevice(device);
}

TEST(GeometryWriteJobs, AWriteBeyondFourGigabytesGetsNoVertices)
{
    ReportCapture capture;
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // 0x10000000 * 24 is 6442450944 bytes. Computed in 32 bits it would wrap to 2147483648 and
    // look like a size that fits, so the sum has to be taken in 64 bits.
    TestWrite write(device->GetHandleAllocator().Allocate(), {Entry(0x10000000u, 24), Entry(4, 24)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &write, 2, GeometryTopology::Triangles,
                                      &chunk);
    EXPECT_EQ(chunk.allocationId, -1);
    EXPECT_EQ(write.entries[0].vertices, nullptr);
    // The second entry needs just 96 bytes, but all entries share one chunk, so it is refused
    // along with the first.
    EXPECT_EQ(write.entries[1].vertices, nullptr);
    EXPECT_EQ(write.jobsSeenByCompletion.load(), 2);
    EXPECT_EQ(capture.CountContaining({"4 GB"}), 1u);
    device->FinishGeometryWriteJob(write.batchId);
    DestroyGraphicsDevice(device);
}

TEST(GeometryWriteJobs, AChunkOfAPassedFrameIsNotReleasedButItsCountsAreCleared)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    TestWrite write(device->GetHandleAllocator().Allocate(), {Entry(4, 24)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &write, 1, GeometryTopology::Triangles,
                                      &chunk);
    // Starting a new frame before the write is finished makes its chunk stale. The release must
    // then leave the buffer alone but still clear the counts, or they would remain in the record
    // for whichever write uses it next.
    device->GetDynamicGeometryBuffer()->BeginFrame();
    device->FinishGeometryWriteJob(write.batchId);
    const uint32_t index = write.batchId & HandleAllocator::IndexMask;
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).chunkVertexCount, 0u);
    EXPECT_EQ(device->GetDynamicGeometryBuffer()->GetChunkRecord(chunk), nullptr);
    DestroyGraphicsDevice(device);
}

TEST(GeometryWriteJobs, HeldJobsRunLaterAndTheRecordingDeviceSeesThem)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // With this set, scheduled jobs are kept back until RunHeldBuilds is called.
    device->holdBuilds = true;
    TestWrite write(device->GetHandleAllocator().Allocate(), {Entry(2, 24), Entry(1, 24)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &write, 2,
                                      GeometryTopology::TriangleStrip, &chunk);
    device->FinishGeometryWriteJob(write.batchId);
    // Finishing a held write does not run its jobs, so nothing has been written to the chunk yet.
    EXPECT_EQ(write.jobs.load(), 0);
    ASSERT_EQ(device->jobRuns.size(), 1u);
    EXPECT_EQ(device->jobRuns[0].jobCount, 2);
    // The recorded run shows the entries after the chunk was laid out, with the pointers the jobs
    // will write through.
    EXPECT_EQ(device->jobRuns[0].requests[1].vertices, write.entries[1].vertices);
    EXPECT_EQ(device->jobRuns[0].chunk.allocationId, chunk.allocationId);
    EXPECT_EQ(device->RunHeldBuilds(), 1u);
    // The draw has to come after the held jobs, since the chunk's bytes are recorded as they stand
    // when it is drawn.
    device->GetDynamicGeometryBuffer()->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device->draws.size(), 1u);
    // Three vertices of 24 bytes. The second entry starts after two of them, at byte 48, where its
    // job wrote 2.
    ASSERT_EQ(device->draws[0].bytes.size(), 72u);
    EXPECT_EQ(device->draws[0].bytes[0], 1);
    EXPECT_EQ(device->draws[0].bytes[48], 2);
    DestroyGraphicsDevice(device);
}

TEST(GeometryWriteJobs, JobsOnTheQueueAreWaitedForAndFinishAllResetsTheHandles)
{
    // With a main job queue in place the jobs may run on other threads, so the checks below hold
    // only if finishing waits for them.
    JobQueue::CreateMain("Test.WriteJobs", 2);
    GraphicsDevice* device = CreateNullGraphicsDevice();
    TestWrite first(device->GetHandleAllocator().Allocate(), {Entry(4, 24), Entry(6, 24)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &first, 2, GeometryTopology::Triangles,
                                      &chunk);
    device->FinishGeometryWriteJob(first.batchId);  // waits for the jobs
    EXPECT_EQ(first.jobsSeenByCompletion.load(), 2);
    EXPECT_EQ(static_cast<unsigned char*>(first.entries[1].vertices)[0], 2);

    TestWrite second(device->GetHandleAllocator().Allocate(), {Entry(4, 24)});
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &second, 1, GeometryTopology::Triangles,
                                      &chunk);
    // The second write is not finished by its own id; this call has to wait for it. It also resets
    // the handles, so a batch id from before must not be used afterwards.
    device->FinishAllWriteJobs();
    EXPECT_EQ(second.jobsSeenByCompletion.load(), 1);
    EXPECT_FALSE(device->GetHandleAllocator().IsValid(second.batchId));
    const GeometryJobTable& table = device->GetWriteJobTable();
    for (uint32_t index = 0; index < table.RecordCount(); ++index)
        EXPECT_EQ(table.RecordAt(index).chunkVertexCount, 0u) << index;
    DestroyGraphicsDevice(device);
    DestroyMainJobQueue();
}

// The destructor finishes the write jobs before the buffer goes: a job still writing into the
// buffer when the device is destroyed would otherwise write into freed memory (ASan).
TEST(GeometryWriteJobs, DestructionFinishesWriteJobsBeforeTheBufferGoes)
{
    JobQueue::CreateMain("Test.Destroy", 2);
    // Static so that both the local class's static Job and the captureless lambda can reach it.
    static std::atomic<bool> release{false};
    struct SlowWrite : TestWrite {
        using TestWrite::TestWrite;
        // Hides the Job of TestWrite and holds each job back until the flag is set, then does the
        // normal write.
        static void Job(void* header, uint32_t index)
        {
            while (!release.load())
                std::this_thread::yield();
            TestWrite::Job(header, index);
        }
    };
    GraphicsDevice* device = CreateNullGraphicsDevice();
    SlowWrite write(device->GetHandleAllocator().Allocate(), {Entry(4, 24), Entry(0, 24), Entry(6, 24)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&SlowWrite::Job, &TestWrite::Complete, &write, 3, GeometryTopology::Triangles,
                                      &chunk);
    // The release has to come from another thread, because destroying the device blocks this one
    // until the jobs end. The 20 ms give the destructor time to start while the jobs are still
    // stuck.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    DestroyGraphicsDevice(device);  // waits for the jobs
    releaser.join();
    // The write lives on this stack, so it can still be read after the device is gone; the 3 shows
    // that the destructor waited for all the jobs.
    EXPECT_EQ(write.jobsSeenByCompletion.load(), 3);
    // The queue goes last, since the device's destruction still waits for jobs that run on it.
    DestroyMainJobQueue();
}

TEST(BufferWriteJobs, MappedBuffersAreClosedWhenTheJobFinishes)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    GraphicsBuffer* vertices = device->CreateVertexBuffer();
    GraphicsBuffer* indices = device->CreateIndexBuffer();
    BufferWriteOutput outputs[2];
    // The first entry takes 64 bytes of the vertex buffer and 16 of the index buffer. The second
    // takes the 32 vertex bytes after those, from offset 64, and has no second buffer.
    BufferWriteEntry entries[2] = {
        {device->GetHandleAllocator().Allocate(), &outputs[0], vertices, 0, 64, indices, 8, 16},
        {device->GetHandleAllocator().Allocate(), &outputs[1], vertices, 64, 32, nullptr, 0, 0},
    };
    // The job is handed the entry's output, not the entry. It writes through firstPointer without
    // a test, which is fine while the buffers can be mapped.
    device->ScheduleBufferWriteJobs([](void* output) { std::memset(static_cast<BufferWriteOutput*>(output)->firstPointer, 7, 4); },
                                    entries, 2);
    ASSERT_NE(outputs[0].firstPointer, nullptr);
    ASSERT_NE(outputs[0].secondPointer, nullptr);
    EXPECT_EQ(outputs[0].secondSize, 16u);
    EXPECT_EQ(outputs[1].secondPointer, nullptr);
    const uint32_t index = entries[0].handleId & HandleAllocator::IndexMask;
    // The table remembers the mapped buffers under the handle, because finishing gets nothing but
    // the id and must know what to close.
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).firstBuffer, vertices);

    // On a threaded device the release runs under the table's lock; the closing calls are the same.
    device->answers.threaded = true;
    // Marks the end of the calls so far, so that the trace compared below holds only what
    // finishing causes.
    const size_t before = device->calls.size();
    device->FinishGeometryWriteJob(entries[0].handleId);
    // The first buffer is closed before the second, each with the size that was mapped: 64 bytes
    // and then 16.
    EXPECT_EQ(device->Trace(before), "72 FinishGeometryWriteJob(" + std::to_string(entries[0].handleId) +
                                         ")\n221 IsThreadedDevice()\n66 EndBufferWrite(ptr, 64)\n66 EndBufferWrite(ptr, 16)\n");
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(index).firstBuffer, nullptr);

    // A buffer that cannot be mapped gives its job a null pointer and is not remembered.
    device->answers.buffersUnmappable = true;
    BufferWriteOutput refused;
    BufferWriteEntry entry{device->GetHandleAllocator().Allocate(), &refused, vertices, 0, 8, nullptr, 0, 0};
    // This job does nothing because its pointer is null; a real job must check the pointer before
    // writing. The size is filled in all the same.
    device->ScheduleBufferWriteJobs([](void*) {}, &entry, 1);
    EXPECT_EQ(refused.firstPointer, nullptr);
    EXPECT_EQ(refused.firstSize, 8u);
    EXPECT_EQ(device->GetWriteJobTable().RecordAt(entry.handleId & HandleAllocator::IndexMask).firstBuffer, nullptr);
    // The second entry was not finished singly and its buffer range is still open, so this must
    // come before the buffers are deleted.
    device->FinishAllWriteJobs();
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    DestroyGraphicsDevice(device);
}

// ---- Immediate mode ---------------------------------------------------------------------------

class ImmediateModeTest : public ::testing::Test {
protected:
    void SetUp() override { SetThreadGraphicsDevice(device); }
    void TearDown() override { DestroyGraphicsDevice(device); }

    // Gives vertex n the x position n, so that a draw's bytes show which vertices it holds and in
    // what order.
    void Emit(int32_t topology, int32_t count)
    {
        device->ImmediateBegin(topology, 0);
        for (int32_t index = 0; index < count; ++index) {
            device->ImmediateColor(float(index), 0, 0, 1);
            device->ImmediateVertex(float(index), 0, 0);
        }
        device->ImmediateEnd();
    }
    // The x of each vertex of a draw.
    static std::vector<float> Xs(const RecordingGraphicsDevice::Draw& draw)
    {
        std::vector<float> xs;
        // Stops when less than a whole vertex is left, so a short or empty draw is not read past
        // its end.
        for (size_t offset = 0; offset + sizeof(ImmediateVertexData) <= draw.bytes.size();
             offset += sizeof(ImmediateVertexData)) {
            ImmediateVertexData vertex;
            // Copied out because the recorded draw is plain bytes, which may not be read as a
            // vertex in place.
            std::memcpy(&vertex, draw.bytes.data() + offset, sizeof(vertex));
            xs.push_back(vertex.position[0]);
        }
        return xs;
    }

    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

TEST_F(ImmediateModeTest, ChunksSplitAtSevenHundredSixtyEightVertices)
{
    struct Case {
        int32_t topology;
        int32_t vertices;
        std::vector<uint32_t> drawnCounts;  // vertices per drawn chunk
        const char* name;
    };
    // For the strip of 1000, 768 fill the first chunk. The remaining 232 and the two carried over
    // make 234 in the second.
    const Case cases[] = {
        {GeometryTopology::Triangles, 768, {768}, "768 triangle-list vertices: one chunk"},
        {GeometryTopology::Triangles, 769, {768}, "the 769th starts a chunk that holds no triangle"},
        {GeometryTopology::Triangles, 771, {768, 3}, "771: a second chunk of one triangle"},
        {GeometryTopology::TriangleStrip, 1000, {768, 234}, "a strip continues with two vertices carried"},
        {GeometryTopology::LineStrip, 770, {768, 2}, "a line strip restarts empty"},
        {GeometryTopology::Points, 5, {5}, "points"},
        {7, 5, {}, "an unknown topology draws nothing"},
    };
    for (const Case& c : cases) {
        // The device is shared by all the cases, so the draws of the last one have to go first.
        device->draws.clear();
        Emit(c.topology, c.vertices);
        // Fatal, because the loop below indexes the draws by the expected number; where no draw is
        // expected this is the whole check.
        ASSERT_EQ(device->draws.size(), c.drawnCounts.size()) << c.name;
        for (size_t index = 0; index < c.drawnCounts.size(); ++index)
            EXPECT_EQ(device->draws[index].bytes.size(), c.drawnCounts[index] * sizeof(ImmediateVertexData)) << c.name;
    }
}

TEST_F(ImmediateModeTest, AStripOfAThousandVerticesIsOneContinuousStrip)
{
    Emit(GeometryTopology::TriangleStrip, 1000);
    ASSERT_EQ(device->draws.size(), 2u);
    const std::vector<float> first = Xs(device->draws[0]);
    const std::vector<float> second = Xs(device->draws[1]);
    // The x values count from 0, so the 768th and last vertex of the first chunk has x 767.
    EXPECT_EQ(first.back(), 767.0f);
    // The second chunk begins with vertices 767 and 768 (counting from 1): x 766 and 767.
    ASSERT_GE(second.size(), 3u);
    // A strip's next triangle needs the two vertices before it, so 766 and 767 are repeated ahead
    // of 768. Without them the triangles across the split would be missing.
    EXPECT_EQ(second[0], 766.0f);
    EXPECT_EQ(second[1], 767.0f);
    EXPECT_EQ(second[2], 768.0f);
    EXPECT_EQ(second.back(), 999.0f);
    EXPECT_EQ(device->draws[1].ranges[0].vertexCount, 234u);

    // A line strip does not carry: the segment from 767 to 768 is not drawn.
    device->draws.clear();
    Emit(GeometryTopology::LineStrip, 770);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(Xs(device->draws[1]), (std::vector<float>{768.0f, 769.0f}));
}

TEST_F(ImmediateModeTest, QuadsBeginAndEndRules)
{
    // Six quad vertices draw one quad (two triangles).
    Emit(GeometryTopology::Quads, 6);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // End without Begin, and a second End, do nothing.
    device->draws.clear();
    device->ImmediateEnd();
    device->ImmediateBegin(GeometryTopology::Points, 0);
    device->ImmediateVertex(1, 2, 3);
    device->ImmediateEnd();
    device->ImmediateEnd();
    // Just the one primitive that was properly opened and closed is drawn.
    EXPECT_EQ(device->draws.size(), 1u);

    // A Begin while a primitive is open is ignored: the open one keeps its topology and mask.
    device->draws.clear();
    device->ImmediateBegin(GeometryTopology::Points, 0x5);
    device->ImmediateBegin(GeometryTopology::Lines, 0x7F);
    device->ImmediateVertex(1, 0, 0);
    device->ImmediateEnd();
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].topology, GeometryTopology::Points);
    EXPECT_EQ(device->draws[0].availableChannels, 0x5u);
}

TEST_F(ImmediateModeTest, TheVertexLayoutAndItsAttributes)
{
    const ChannelInfo* channels = device->GetImmediateState()->Format().GetChannels();
    // Position and normal take 12 bytes each, the colour 16 and the four texture coordinates 12
    // each. The last starts at 76, so a vertex ends at 88 bytes, the stride the chunk tests above
    // use.
    const uint8_t offsets[7] = {0, 12, 24, 40, 52, 64, 76};
    for (int32_t channel = 0; channel < 7; ++channel)
        EXPECT_EQ(channels[channel].offset, offsets[channel]) << channel;
    // The eighth channel is not part of the vertex; a dimension of 0 marks it as absent.
    EXPECT_EQ(channels[7].dimension, 0);
    EXPECT_EQ(device->GetImmediateState()->Format().GetChannelMask(), ImmediateState::DefaultChannelMask);

    device->ImmediateBegin(GeometryTopology::Points, 0);
    device->ImmediateNormal(0, 1, 0);
    device->ImmediateTexCoordAll(1, 2, 3);
    // Replaces unit 2 alone after all units were given 1, 2, 3, so unit 0 must still start with 1
    // and unit 3 end with 3.
    device->ImmediateTexCoord(2, 7, 8, 9);
    device->ImmediateTexCoord(4, 5, 5, 5);  // no unit 4: changes nothing
    device->ImmediateTexCoord(-1, 5, 5, 5);
    device->ImmediateVertex(4, 5, 6);
    device->ImmediateEnd();
    ASSERT_EQ(device->draws.size(), 1u);
    ImmediateVertexData vertex;
    ASSERT_EQ(device->draws[0].bytes.size(), sizeof(vertex));
    std::memcpy(&vertex, device->draws[0].bytes.data(), sizeof(vertex));
    EXPECT_EQ(vertex.position[2], 6.0f);
    EXPECT_EQ(vertex.normal[1], 1.0f);
    for (int32_t channel = 0; channel < 4; ++channel)
        EXPECT_EQ(vertex.color[channel], ImmediateState::DefaultColor[channel]);
    EXPECT_EQ(vertex.texCoords[0][0], 1.0f);
    EXPECT_EQ(vertex.texCoords[2][0], 7.0f);
    EXPECT_EQ(vertex.texCoords[3][2], 3.0f);
    // The declaration was asked of the device once for the mask in use.
    EXPECT_EQ(device->CountOf(68), 1u);
}

// A buffer that refuses every chunk.
class RefusingBuffer final : public DynamicGeometryBuffer {
protected:
    // Null stands for memory that can't be had, which makes each request for vertices fail.
    void* AllocateVertices(uint64_t, const ChunkHandle&) override { return nullptr; }
};

class RefusingDevice final : public NullGraphicsDevice {
public:
    bool refuse = true;

protected:
    // Replaces the buffer the device would make for itself. With refuse cleared the device gets
    // the normal one.
    DynamicGeometryBuffer* MakeDynamicGeometryBuffer() override
    {
        return refuse ? NewLabelled<RefusingBuffer>(LabelGraphicsDevice) : NullGraphicsDevice::MakeDynamicGeometryBuffer();
    }
};

TEST(ImmediateMode, AChunkThatCannotBeAcquiredDropsTheVertices)
{
    ReportCapture capture;
    auto* device = NewLabelled<RefusingDevice>(LabelGraphicsDevice);
    device->ImmediateBegin(GeometryTopology::Triangles, 0);
    // The failed Begin must leave the primitive closed. The six vertices and the End then have
    // nothing to act on, and the failure is reported once rather than for each vertex.
    EXPECT_FALSE(device->GetImmediateState()->IsOpen());
    for (int32_t index = 0; index < 6; ++index)
        device->ImmediateVertex(0, 0, 0);
    device->ImmediateEnd();
    EXPECT_EQ(capture.CountContaining({"could not reserve"}), 1u);
    DestroyGraphicsDevice(device);
}

TEST_F(ImmediateModeTest, CubeAndDodecahedron)
{
    device->DrawImmediateShape(10, 20, 30, 2, ImmediateShape::Cube);
    ASSERT_EQ(device->draws.size(), 1u);
    // Six faces with four corners of their own each; the corners are not shared between faces.
    ASSERT_EQ(device->draws[0].bytes.size(), 24 * sizeof(ImmediateVertexData));
    EXPECT_EQ(device->draws[0].indices.size(), 36u);  // six quads as triangles
    ImmediateVertexData corners[24];
    std::memcpy(corners, device->draws[0].bytes.data(), sizeof(corners));
    // The first face is z - s, starting at (+, -, -); the last corner of all is (+, +, +).
    EXPECT_EQ(corners[0].position[0], 12.0f);
    EXPECT_EQ(corners[0].position[1], 18.0f);
    EXPECT_EQ(corners[0].position[2], 28.0f);
    EXPECT_EQ(corners[4].position[0], 8.0f);  // face z + s starts at (-, -, +)
    EXPECT_EQ(corners[4].position[2], 32.0f);
    EXPECT_EQ(corners[23].position[0], 12.0f);
    EXPECT_EQ(corners[23].position[1], 22.0f);
    EXPECT_EQ(corners[23].position[2], 32.0f);

    device->DrawImmediateShape(0, 0, 0, 3, ImmediateShape::Dodecahedron);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[1].topology, GeometryTopology::Triangles);
    // A dodecahedron has 12 five-sided faces, and each splits into 3 triangles: 12 * 3 * 3 = 108
    // vertices, drawn without sharing.
    ASSERT_EQ(device->draws[1].bytes.size(), 108 * sizeof(ImmediateVertexData));
    // Every corner lies on the sphere of the size; every triangle faces outwards.
    std::vector<ImmediateVertexData> vertices(108);
    std::memcpy(vertices.data(), device->draws[1].bytes.data(), device->draws[1].bytes.size());
    for (size_t triangle = 0; triangle < 36; ++triangle) {
        const float* a = vertices[triangle * 3].position;
        const float* b = vertices[triangle * 3 + 1].position;
        const float* c = vertices[triangle * 3 + 2].position;
        // The shape is centred on the origin, so a corner's length is its distance from the
        // centre. Here the size is that radius, unlike the cube's.
        for (const float* p : {a, b, c})
            EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 3.0f, 1e-4f);
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges, whose direction follows the winding of the triangle.
        // Swapping two corners would turn it round.
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // With the centre at the origin, a positive product with a corner means that the normal
        // points away from the centre.
        EXPECT_GT(n[0] * a[0] + n[1] * a[1] + n[2] * a[2], 0.0f) << triangle;
    }

    ReportCapture capture;
    // 2 is neither of the two shapes, so it is reported and the number of draws stays as it was.
    device->DrawImmediateShape(0, 0, 0, 1, 2);
    EXPECT_EQ(device->draws.size(), 2u);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].mode, 0x8011u);
    EXPECT_EQ(capture.CountContaining({"shape 2", "not supported"}), 1u);
}

TEST(RecordingGraphicsDevice, GoldenTraceOfAnImmediatePrimitiveAndAGeometryWrite)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    SetThreadGraphicsDevice(device);
    device->ImmediateBegin(GeometryTopology::Triangles, 0);
    device->ImmediateColor(1, 0, 0, 1);
    device->ImmediateVertex(0, 0, 0);
    device->ImmediateVertex(1, 0, 0);
    device->ImmediateVertex(0, 1, 0);
    device->ImmediateEnd();
    // The geometry write follows the immediate primitive on the same device, so the dynamic buffer
    // already exists and the trace shows it being created only once, inside the first Begin.
    TestWrite write(device->GetHandleAllocator().Allocate(), {Entry(3, 24)});
    ChunkHandle chunk;
    device->ScheduleGeometryWriteJobs(&TestWrite::Job, &TestWrite::Complete, &write, 1, GeometryTopology::Triangles,
                                      &chunk);
    device->FinishGeometryWriteJob(write.batchId);
    // The order of the calls is part of what is checked: the vertex declaration is asked for only
    // at ImmediateEnd. Pointers are printed as ptr, so addresses can't change the text, while the
    // batch id is put in from the run itself.
    EXPECT_EQ(device->Trace(), "152 ImmediateBegin(0, 0)\n"
                               "225 CreateDynamicGeometryBuffer()\n"
                               "149 ImmediateColor(1, 0, 0, 1)\n"
                               "147 ImmediateVertex(0, 0, 0)\n"
                               "147 ImmediateVertex(1, 0, 0)\n"
                               "147 ImmediateVertex(0, 1, 0)\n"
                               "153 ImmediateEnd()\n"
                               "68 CreateVertexDeclaration(ptr)\n"
                               "71 ScheduleGeometryWriteJobs(ptr, ptr, ptr, 1, 0, ptr)\n"
                               "72 FinishGeometryWriteJob(" +
                                   std::to_string(write.batchId) +
                                   ")\n"
                                   "221 IsThreadedDevice()\n");
    // Only the immediate primitive draws. A geometry write fills a chunk, which stays undrawn
    // until DrawChunk is called for it.
    ASSERT_EQ(device->draws.size(), 1u);
    DestroyGraphicsDevice(device);
}

}  // namespace
