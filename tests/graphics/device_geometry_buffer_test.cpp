// The dynamic geometry buffer over device buffers: chunks placed in pooled buffers by mode, drawn
// with one DrawBuffers (ranges moved to where the chunk starts, default streams for channels the
// chunk lacks), stale handles refused without a write, quads rewritten where the device lacks them,
// failed allocations skipping the draw, and the second counter set of a buffer made off the main
// thread.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/threads/thread_identity.h"
#include "graphics/device_geometry_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/vertex_format.h"
#include "tests/support/report_capture.h"

namespace {

// Takes geometry chunks through begin, fill, end and draw, and checks where their bytes land and
// what the recorded draw contains. A handle carries write pointers, an allocation id and a frame
// id; the buffer finds the chunk's record from the ids, so a handle from an earlier frame finds
// nothing. Fill covers the first three steps, after which a test reads the record or the device's
// list of buffer draws. The graphics capabilities are shared by the process, so the fixture saves
// the ones it changes and puts them back.
constexpr uint32_t PositionMask = 1u << VertexChannel::Position;
constexpr uint32_t NormalMask = 1u << VertexChannel::Normal;

class DeviceGeometryBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order here is the one TearDown relies on: required channels, defaultable channels,
        // native quads. The last is widened for the vector and narrowed again on restore.
        saved = {caps.requiredChannels, caps.defaultableChannels, caps.supportsNativeQuads};
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        caps.requiredChannels = saved[0];
        caps.defaultableChannels = saved[1];
        caps.supportsNativeQuads = uint8_t(saved[2]);
        // Clears the thread's pointer before the device is destroyed, so that it does not dangle.
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }
    // A chunk of count vertices of stride bytes (each byte its vertex number) and no indices.
    ChunkHandle Fill(DeviceGeometryBuffer& buffer, uint32_t stride, uint32_t count, int32_t topology)
    {
        ChunkHandle chunk;
        EXPECT_TRUE(buffer.BeginChunk(stride, count, 0, topology, chunk));
        // The pointer is null when the chunk failed or has no vertices, and then there is nothing
        // to write. EndChunk is still called.
        if (chunk.vertices != nullptr)
            for (uint32_t vertex = 0; vertex < count; ++vertex)
                std::memset(static_cast<unsigned char*>(chunk.vertices) + vertex * stride, int(vertex), stride);
        buffer.EndChunk(chunk, count, 0);
        return chunk;
    }

    // A reference, so assignments in the tests change the shared capabilities that the buffer
    // reads.
    GraphicsCaps& caps = GetGraphicsCaps();
    std::vector<uint32_t> saved;
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

TEST_F(DeviceGeometryBufferTest, AppendModePacksChunksAlignedToTheirStrideAndDrawsFromTheirStart)
{
    // The two sizes are the least a pooled vertex buffer and a pooled index buffer may have. The
    // first chunks need far less than 1024 bytes, so they share one buffer of that size.
    DeviceGeometryBuffer buffer(*device, GeometryBufferMode::Append, 1024, 256);
    const ChunkHandle first = Fill(buffer, 12, 3, GeometryTopology::Triangles);
    const ChunkHandle second = Fill(buffer, 16, 4, GeometryTopology::Triangles);
    const ChunkRecord* firstRecord = buffer.GetChunkRecord(first);
    const ChunkRecord* secondRecord = buffer.GetChunkRecord(second);
    ASSERT_NE(firstRecord, nullptr);
    ASSERT_NE(secondRecord, nullptr);
    EXPECT_EQ(firstRecord->vertexByteOffset, 0u);
    EXPECT_EQ(secondRecord->vertexByteOffset, 48u);  // 36 bytes, aligned up to 16
    EXPECT_EQ(secondRecord->vertexBuffer, firstRecord->vertexBuffer);
    EXPECT_EQ(buffer.PooledVertexBuffers(), 1u);
    EXPECT_EQ(secondRecord->vertexBuffer->byteSize, 1024u);

    // Draws the second chunk, because the first starts at vertex 0 and would not show whether the
    // range was moved.
    buffer.DrawChunk(second, PositionMask, PositionMask, nullptr, nullptr, 0);
    ASSERT_EQ(device->bufferDraws.size(), 1u);
    const RecordingGraphicsDevice::BufferDraw& draw = device->bufferDraws[0];
    EXPECT_EQ(draw.indexBuffer, nullptr);
    ASSERT_EQ(draw.streams.size(), 1u);
    EXPECT_EQ(draw.streams[0].buffer, secondRecord->vertexBuffer);
    EXPECT_EQ(draw.streams[0].stride, 16u);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].firstVertex, 3u);  // byte 48 is vertex 3 of stride 16
    EXPECT_EQ(draw.ranges[0].vertexCount, 4u);
    EXPECT_EQ(draw.instanceCount, 1);

    // A chunk that does not fit moves to the next pool entry at offset 0.
    const ChunkHandle large = Fill(buffer, 16, 100, GeometryTopology::Triangles);
    // The first buffer has 112 of its 1024 bytes in use (48 + 64), so 1600 more cannot fit and a
    // second one is opened.
    EXPECT_EQ(buffer.GetChunkRecord(large)->vertexByteOffset, 0u);
    EXPECT_EQ(buffer.PooledVertexBuffers(), 2u);
    EXPECT_NE(buffer.GetChunkRecord(large)->vertexBuffer, firstRecord->vertexBuffer);
    EXPECT_EQ(buffer.GetChunkRecord(large)->vertexBuffer->byteSize, 2048u);  // the power of two above 1600

    // The next frame starts again at the first entry.
    buffer.BeginFrame();
    const ChunkHandle again = Fill(buffer, 12, 3, GeometryTopology::Triangles);
    EXPECT_EQ(buffer.GetChunkRecord(again)->vertexBuffer, firstRecord->vertexBuffer);
    EXPECT_EQ(buffer.GetChunkRecord(again)->vertexByteOffset, 0u);
    // A new frame reuses the pool from its start and frees nothing, so the larger buffer stays for
    // later chunks.
    EXPECT_EQ(buffer.PooledVertexBuffers(), 2u);
}

TEST_F(DeviceGeometryBufferTest, ExactModesGiveEveryChunkABufferOfItsOwnSize)
{
    // In this mode chunks do not share buffers, and sizes are not rounded to a power of two: 2 x
    // 16 = 32 bytes is raised to the minimum of 64, while 10 x 16 = 160 stays as it is.
    DeviceGeometryBuffer buffer(*device, GeometryBufferMode::Exact, 64, 64);
    const ChunkHandle small = Fill(buffer, 16, 2, GeometryTopology::Triangles);
    const ChunkHandle large = Fill(buffer, 16, 10, GeometryTopology::Triangles);
    EXPECT_NE(buffer.GetChunkRecord(small)->vertexBuffer, buffer.GetChunkRecord(large)->vertexBuffer);
    EXPECT_EQ(buffer.GetChunkRecord(small)->vertexBuffer->byteSize, 64u);  // the minimum
    EXPECT_EQ(buffer.GetChunkRecord(large)->vertexBuffer->byteSize, 160u);
    EXPECT_EQ(buffer.PooledVertexBuffers(), 2u);
}

TEST_F(DeviceGeometryBufferTest, DrawsAddDefaultStreamsForNeededChannelsTheChunkLacks)
{
    // Normals are required and may be defaulted. The chunk below has positions alone, so the draw
    // has to supply the missing channel.
    caps.requiredChannels = NormalMask;
    caps.defaultableChannels = VertexChannel::AllMask;
    DeviceGeometryBuffer buffer(*device, GeometryBufferMode::Append, 256, 256);
    ChunkHandle chunk;
    ASSERT_TRUE(buffer.BeginChunk(12, 4, 6, GeometryTopology::Triangles, chunk));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(chunk.indices, indices, sizeof(indices));
    buffer.EndChunk(chunk, 4, 6);
    // Marks the log so that the entry at this position is the first call DrawChunk makes, which is
    // the request for the default stream.
    const size_t from = device->calls.size();
    buffer.DrawChunk(chunk, PositionMask, PositionMask | NormalMask, nullptr, nullptr, 0);
    ASSERT_EQ(device->bufferDraws.size(), 1u);
    const RecordingGraphicsDevice::BufferDraw& draw = device->bufferDraws[0];
    EXPECT_EQ(draw.indexBuffer, buffer.GetChunkRecord(chunk)->indexBuffer);
    ASSERT_EQ(draw.streams.size(), 2u);
    EXPECT_EQ(draw.streams[1].stride, 8u);
    // Asking again with the same arguments returns the buffer already made, so the comparison
    // identifies the stream the draw used.
    EXPECT_EQ(draw.streams[1].buffer, device->GetDefaultVertexStream(VertexChannel::Normal, 1, 4).buffer);
    // The last argument is the chunk's vertex count, 4, so the default stream covers every vertex
    // of the draw.
    EXPECT_EQ(device->calls[from].arguments, "1, 1, 4");
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].indexCount, 6u);
}

TEST_F(DeviceGeometryBufferTest, QuadsWithoutNativeSupportDrawGeneratedIndices)
{
    caps.supportsNativeQuads = 0;
    DeviceGeometryBuffer buffer(*device, GeometryBufferMode::Append, 256, 256);
    // Ten vertices hold two whole quads; the two left over are ignored. Each quad needs 6 indices,
    // which gives the 12 checked below.
    const ChunkHandle chunk = Fill(buffer, 12, 10, GeometryTopology::Quads);
    const ChunkRecord* record = buffer.GetChunkRecord(chunk);
    // The record itself is changed to triangles, so the draw needs no special case for quads.
    EXPECT_EQ(record->topology, GeometryTopology::Triangles);
    EXPECT_EQ(record->indexCount, 12u);
    // Fill asked for no indices, so this buffer was added by the buffer object for the generated
    // ones.
    ASSERT_NE(record->indexBuffer, nullptr);
    buffer.DrawChunk(chunk, PositionMask, PositionMask, nullptr, nullptr, 0);
    ASSERT_EQ(device->bufferDraws.size(), 1u);
    EXPECT_EQ(device->bufferDraws[0].ranges[0].indexCount, 12u);
    // Twelve 16-bit indices take 24 bytes.
    const auto* written = reinterpret_cast<const uint16_t*>(device->BeginBufferWrite(record->indexBuffer, 0, 24));
    EXPECT_EQ(std::vector<uint16_t>(written, written + 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(DeviceGeometryBufferTest, StaleAndEmptyChunksTouchNoMemoryAndFailuresSkipTheDraw)
{
    DeviceGeometryBuffer buffer(*device, GeometryBufferMode::Append, 256, 256);
    ChunkHandle empty;
    // An empty chunk counts as a success but takes no buffer, so callers have to allow for null
    // pointers after a true result.
    ASSERT_TRUE(buffer.BeginChunk(16, 0, 0, GeometryTopology::Triangles, empty));
    EXPECT_EQ(empty.vertices, nullptr);
    EXPECT_EQ(empty.indices, nullptr);
    EXPECT_EQ(buffer.PooledVertexBuffers(), 0u);
    EXPECT_EQ(buffer.PooledIndexBuffers(), 0u);

    const ChunkHandle old = Fill(buffer, 12, 3, GeometryTopology::Triangles);
    buffer.BeginFrame();
    EXPECT_FALSE(buffer.IsChunkValid(old));
    // The current frame id is not enough; an allocation id of -1 is refused too.
    EXPECT_FALSE(buffer.IsChunkValid(ChunkHandle{nullptr, nullptr, -1, buffer.FrameId()}));
    // Counted after the fill, so that the stale calls below must leave both numbers unchanged.
    const size_t writes = device->CountOf(65);
    const size_t ends = device->CountOf(66);
    // The old handle still carries its write pointers, but its frame has passed, so both calls
    // return without reaching the device.
    buffer.EndChunk(old, 3, 0);
    buffer.DrawChunk(old, PositionMask, PositionMask, nullptr, nullptr, 0);
    EXPECT_EQ(device->CountOf(65), writes);
    EXPECT_EQ(device->CountOf(66), ends);
    EXPECT_TRUE(device->bufferDraws.empty());

    // Memory the device cannot map fails the chunk: no pointer, and nothing to draw.
    device->answers.buffersUnmappable = true;
    ReportCapture reports;
    ChunkHandle failed;
    EXPECT_FALSE(buffer.BeginChunk(12, 3, 0, GeometryTopology::Triangles, failed));
    EXPECT_EQ(failed.vertices, nullptr);
    // A caller that ignores the failure may still draw the handle; the draw is skipped.
    buffer.DrawChunk(failed, PositionMask, PositionMask, nullptr, nullptr, 0);
    EXPECT_TRUE(device->bufferDraws.empty());
    device->answers.buffersUnmappable = false;
}

TEST_F(DeviceGeometryBufferTest, ABufferMadeOffTheMainThreadCountsItsOwnFrames)
{
    // The main thread identity is shared by the process. The test makes itself the main thread
    // while the two buffers are built and then restores the old value, before an assertion can
    // return early.
    const uint32_t savedMain = GetMainThreadIdentity();
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    DeviceGeometryBuffer* offMain = nullptr;
    std::thread maker([&] { offMain = new DeviceGeometryBuffer(*device, GeometryBufferMode::Append, 256, 256); });
    // Joined before the buffer is used, so the two threads never touch it or the device at the
    // same time.
    maker.join();
    DeviceGeometryBuffer onMain(*device, GeometryBufferMode::Append, 256, 256);
    SetMainThreadIdentity(savedMain);
    ASSERT_TRUE(offMain->IsOffMainThread());
    EXPECT_FALSE(onMain.IsOffMainThread());

    offMain->BeginFrame(41u);
    // The frame id is one above the number passed in: 41 gives 42.
    EXPECT_EQ(offMain->FrameId(), 42u);
    const ChunkHandle chunk = Fill(*offMain, 12, 3, GeometryTopology::Triangles);
    // The handle's frame id carries an extra bit that marks the second counter set, which keeps it
    // apart from a main-set frame with the same number.
    EXPECT_EQ(chunk.frameId, 42u | ChunkFrameSecondSetBit);
    EXPECT_EQ(chunk.allocationId, 0);
    EXPECT_TRUE(offMain->IsChunkValid(chunk));
    // The main set's frames do not end it; its own next frame does.
    onMain.BeginFrame();
    EXPECT_TRUE(offMain->IsChunkValid(chunk));
    // The buffer on the main thread refuses the handle, as its frame belongs to the other set.
    EXPECT_FALSE(onMain.IsChunkValid(chunk));
    offMain->BeginFrame(42u);
    EXPECT_FALSE(offMain->IsChunkValid(chunk));
    EXPECT_EQ(offMain->GetChunkRecord(chunk), nullptr);
    // Allocation ids start again at 0 in each frame, so it is the frame id that tells this chunk
    // from the earlier one.
    EXPECT_EQ(Fill(*offMain, 12, 3, GeometryTopology::Triangles).allocationId, 0);
    // Deleted before TearDown destroys the device that the buffer was built on.
    delete offMain;
}

}  // namespace
