// A render node's mesh snapshot on the recording device: the four stream slots filled from the
// mesh, a skinned replacement, an extra-streams mesh and the previous positions, the slot limit,
// the references it holds, and the submesh range it draws.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/mesh/skinned_vertex_buffer.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

// count streams of one Float channel set each: Position, Normal, TexCoord0, TexCoord1.
void StreamLayout(uint32_t count, ChannelInfo (&layout)[VertexChannel::Count])
{
    // The loop below sets only the first count entries of the list, so every channel is cleared
    // first and the ones left out stay unset in the caller's array.
    for (ChannelInfo& channel : layout)
        channel = ChannelInfo{};
    // Stream n carries entry n of this list, so count may be 4 at most; a fifth stream would read
    // past both tables.
    const int32_t channels[4] = {VertexChannel::Position, VertexChannel::Normal, VertexChannel::TexCoord0,
                                 VertexChannel::TexCoord1};
    // Floats per vertex, which also give the strides the tests expect: 3 floats make 12 bytes for
    // Position and Normal, 2 floats make 8 bytes for the texture sets.
    const uint8_t dimensions[4] = {3, 3, 2, 2};
    for (uint32_t stream = 0; stream < count; ++stream)
        layout[channels[stream]] = {uint8_t(stream), 0, VertexChannelFormat::Float32, dimensions[stream]};
}

constexpr uint32_t Bit(int32_t channel) { return 1u << channel; }

class MeshRenderDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device must be the thread's before a mesh is uploaded, because UploadGpuBuffers is
        // called without a device argument.
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        // Default writes through the caps reference into the shared object, so the two fields it
        // changes are put back here; otherwise the next test would start with this test's
        // channels.
        caps.requiredChannels = savedCaps.requiredChannels;
        caps.defaultableChannels = savedCaps.defaultableChannels;
        // The records go first because they hold references into the meshes and skinned buffers
        // freed below. A test may have released a record already, so Release has to accept a
        // second call.
        for (MeshRenderData& record : records)
            record.Release();
        for (Mesh* mesh : meshes)
            delete mesh;
        // Gives up the reference each holder was created with; by now the records' references are
        // gone.
        for (SkinnedVertexBuffer* holder : holders)
            holder->Release();
        // The device keeps shared mesh blocks handed to it until the frame ends, so one more frame
        // end is run while it still exists.
        device->FrameHook();
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    // An uploaded mesh of four vertices over streams, with the submeshes given.
    Mesh& MakeMesh(uint32_t streams, std::initializer_list<std::pair<int32_t, std::vector<uint16_t>>> subMeshes = {})
    {
        Mesh* mesh = new Mesh(Label68, CreateMode::Normal);
        meshes.push_back(mesh);
        ChannelInfo layout[VertexChannel::Count];
        StreamLayout(streams, layout);
        // Forty floats cover the largest layout: four vertices of 3 + 3 + 2 + 2 floats. All are 1,
        // so it makes no difference where one channel ends and the next starts.
        const std::vector<float> data(4 * 10, 1.0f);
        EXPECT_TRUE(mesh->SetVertexData(layout, data.data(), 4));
        for (const auto& [topology, indices] : subMeshes)
            EXPECT_TRUE(mesh->AddSubMesh(topology, indices.data(), uint32_t(indices.size())));
        // The upload comes after the submeshes so that their indices are in the index buffer; a
        // mesh made without submeshes gets no index buffer.
        mesh->UploadGpuBuffers();
        return *mesh;
    }
    SkinnedVertexBuffer* MakeSkinned()
    {
        SkinnedVertexBuffer* holder = SkinnedVertexBuffer::Create(device->CreateVertexBuffer());
        holders.push_back(holder);
        return holder;
    }
    MeshRenderData& Record(Mesh& mesh, Mesh* extra = nullptr, SkinnedVertexBuffer* skinned = nullptr,
                           SkinnedVertexBuffer* previous = nullptr)
    {
        // The record is built inside the deque and filled there by Init, so an initialised record
        // with its references is never copied.
        records.emplace_back();
        records.back().Init(mesh, extra, 9, skinned, previous);
        return records.back();
    }

    // Channels the device must be fed and can feed from its default streams.
    void Default(uint32_t channels)
    {
        // With both masks equal, each channel the device requires can also come from a default
        // stream, and a channel outside the mask is neither required nor supplied.
        caps.requiredChannels = channels;
        caps.defaultableChannels = channels;
    }

    GraphicsCaps& caps = GetGraphicsCaps();
    // A copy, unlike the reference above it, taken when the fixture is constructed and so before a
    // test can call Default.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    RecordingGraphicsDevice* device = nullptr;
    std::vector<Mesh*> meshes;
    std::vector<SkinnedVertexBuffer*> holders;
    std::deque<MeshRenderData> records;  // references stay valid as records are added
};

TEST_F(MeshRenderDataTest, TheExtraMeshsStreamsFollowTheMeshsOwn)
{
    Mesh& mesh = MakeMesh(2, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Mesh& extra = MakeMesh(2);
    const MeshRenderData& record = Record(mesh, &extra);
    StreamSetup setup;
    // The mask has four bits set, one for each channel the two meshes would fill. The last two
    // arguments ask for streams only and for the previous positions.
    ASSERT_TRUE(record.SetupStreams(0x1Bu, setup, false, false));
    ASSERT_EQ(setup.streamCount, 4u);
    EXPECT_EQ(setup.indexBuffer, mesh.GetGpuBuffers().indexBuffer);
    EXPECT_EQ(setup.streams[1].buffer, mesh.GetGpuBuffers().streams[1].vertexBuffer);
    EXPECT_EQ(setup.streams[2].buffer, extra.GetGpuBuffers().streams[0].vertexBuffer);
    EXPECT_EQ(setup.streams[3].buffer, extra.GetGpuBuffers().streams[1].vertexBuffer);
    // Slot 3 is the extra mesh's second stream, a Normal of three floats, hence 12 bytes.
    EXPECT_EQ(setup.streams[3].stride, 12u);
    EXPECT_EQ(device->CountOf(68), 1u);  // one declaration asked for
}

TEST_F(MeshRenderDataTest, ASkinnedBufferReplacesTheFirstStreamAndKeepsItsStride)
{
    Mesh& mesh = MakeMesh(2, {{GeometryTopology::Triangles, {0, 1, 2}}});
    SkinnedVertexBuffer* skinned = MakeSkinned();
    SkinnedVertexBuffer* previous = MakeSkinned();
    const MeshRenderData& record = Record(mesh, nullptr, skinned, previous);
    // One reference from creation, which the fixture owns, and one taken by the record's Init.
    EXPECT_EQ(skinned->RefCount(), 2);
    StreamSetup setup;
    ASSERT_TRUE(record.SetupStreams(0x3u, setup, false, false));
    ASSERT_EQ(setup.streamCount, 2u);
    EXPECT_EQ(setup.streams[0].buffer, skinned->GetBuffer());
    // The skinned buffer is created without a stride, so these 12 bytes can only come from the
    // mesh's own position stream.
    EXPECT_EQ(setup.streams[0].stride, 12u);
    EXPECT_EQ(setup.streams[1].buffer, mesh.GetGpuBuffers().streams[1].vertexBuffer);

    // The previous positions take the next slot with slot 0's stride.
    StreamSetup withPrevious;
    // The previous buffer was given to Init, yet the call above bound two streams; it takes a slot
    // only when the last argument asks for it.
    ASSERT_TRUE(record.SetupStreams(0x3u, withPrevious, false, true));
    ASSERT_EQ(withPrevious.streamCount, 3u);
    EXPECT_EQ(withPrevious.streams[2].buffer, previous->GetBuffer());
    EXPECT_EQ(withPrevious.streams[2].stride, 12u);

    // A mesh whose streams never reached the device still draws one stream from the skinned buffer.
    Mesh& bare = MakeMesh(1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    // Drops the vertex buffer after the upload, leaving a mesh with a vertex format but nothing of
    // its own for slot 0.
    bare.gpuBuffers->ReleaseStream(0);
    const MeshRenderData& bareRecord = Record(bare, nullptr, skinned);
    StreamSetup bareSetup;
    ASSERT_TRUE(bareRecord.SetupStreams(0x1u, bareSetup, false, false));
    ASSERT_EQ(bareSetup.streamCount, 1u);
    EXPECT_EQ(bareSetup.streams[0].buffer, skinned->GetBuffer());

    // The record's references go with its release.
    records.back().Release();
    // Both records hold the skinned buffer, which brings its count to 3, so it falls back to 1
    // only after the two releases. The previous buffer was held by the first record alone.
    records[0].Release();
    EXPECT_EQ(skinned->RefCount(), 1);
    EXPECT_EQ(previous->RefCount(), 1);
}

TEST_F(MeshRenderDataTest, StreamsPastFourSlotsSkipTheDrawWithOneReport)
{
    Mesh& mesh = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Mesh& extra = MakeMesh(2);
    const MeshRenderData& record = Record(mesh, &extra);
    // Forgets reports made earlier in the process, since one that counts as already made would not
    // be raised again and the count below would be 0.
    ReportOnce::Clear();
    ReportCapture reports;
    StreamSetup setup;
    DrawRange range;
    // The mask asks for a single channel and the draw is still refused: the limit counts the
    // streams the meshes bring, 3 + 2 = 5, and not the channels requested.
    EXPECT_FALSE(record.PrepareDraw(0x1u, 0, setup, range, false));
    // A refused draw leaves the setup empty instead of holding the first four streams.
    EXPECT_EQ(setup.streamCount, 0u);
    EXPECT_EQ(setup.declaration, nullptr);
    EXPECT_EQ(reports.CountContaining({"5 vertex streams", "3 of its own", "2 of the extra mesh"}), 1u);
}

TEST_F(MeshRenderDataTest, MissingChannelsTakeOneDefaultStreamPerGroup)
{
    Default(Bit(VertexChannel::Normal) | Bit(VertexChannel::Tangent) | Bit(VertexChannel::Color) |
            Bit(VertexChannel::TexCoord0));
    Mesh& mesh = MakeMesh(1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    const MeshRenderData& record = Record(mesh);
    const uint32_t position = Bit(VertexChannel::Position);
    const uint32_t normalAndTangent = Bit(VertexChannel::Normal) | Bit(VertexChannel::Tangent);
    struct Case {
        const char* name;
        uint32_t requested;
        uint32_t streams;
    };
    // The mesh supplies Position alone. Normal and Tangent together cost one default stream, 1 + 1
    // = 2, and Color with TexCoord0 one more, making 3. TexCoord2 is missing too but is not in the
    // required mask, so it adds none.
    const Case cases[] = {
        {"nothing missing", position, 1},
        {"normal and tangent share one", position | normalAndTangent, 2},
        {"a colour and a texture set take one more",
         position | normalAndTangent | Bit(VertexChannel::Color) | Bit(VertexChannel::TexCoord0), 3},
        {"a channel the device need not be fed", position | Bit(VertexChannel::TexCoord2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamSetup setup;
        ASSERT_TRUE(record.SetupStreams(c.requested, setup, false, false));
        ASSERT_EQ(setup.streamCount, c.streams);
        EXPECT_EQ(setup.streams[0].buffer, mesh.GetGpuBuffers().streams[0].vertexBuffer);
        for (uint32_t stream = 1; stream < setup.streamCount; ++stream) {
            // A default stream needs a real buffer of its own; falling back to the mesh's position
            // buffer would feed positions to the missing channels.
            EXPECT_NE(setup.streams[stream].buffer, nullptr);
            EXPECT_NE(setup.streams[stream].buffer, setup.streams[0].buffer);
        }
        // Streams only: no default streams, no declaration.
        StreamSetup streamsOnly;
        ASSERT_TRUE(record.SetupStreams(c.requested, streamsOnly, true, false));
        EXPECT_EQ(streamsOnly.streamCount, 1u);
        EXPECT_EQ(streamsOnly.declaration, nullptr);
    }
}

TEST_F(MeshRenderDataTest, TwoStreamsAndTwoExtraStreamsThatNeedADefaultStreamAreNotDrawn)
{
    // Neither mesh carries Color, so requesting it adds one default stream to the 2 + 2 already
    // bound and passes the limit by one.
    Default(Bit(VertexChannel::Color));
    Mesh& mesh = MakeMesh(2, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Mesh& extra = MakeMesh(2);
    const MeshRenderData& record = Record(mesh, &extra);
    ReportOnce::Clear();
    ReportCapture reports;
    StreamSetup setup;
    DrawRange range;
    EXPECT_FALSE(record.PrepareDraw(Bit(VertexChannel::Position) | Bit(VertexChannel::Color), 0, setup, range, false));
    EXPECT_EQ(setup.streamCount, 0u);
    EXPECT_EQ(reports.CountContaining({"5 vertex streams", "2 of its own", "2 of the extra mesh", "1 default"}), 1u);
    // Without the colour the four streams fit.
    EXPECT_TRUE(record.PrepareDraw(Bit(VertexChannel::Position), 0, setup, range, false));
    // This setup is the one the refused call emptied; it is filled from slot 0 again, so a caller
    // can reuse it after a failure.
    EXPECT_EQ(setup.streamCount, 4u);
}

TEST_F(MeshRenderDataTest, TheSubmeshIndexStopsAtTheLastSubmesh)
{
    Mesh& mesh = MakeMesh(1, {{GeometryTopology::Triangles, {0, 1, 2}},
                              {GeometryTopology::Triangles, {0, 2, 3}},
                              {GeometryTopology::Triangles, {1, 2, 3, 3, 2, 0}}});
    const MeshRenderData& record = Record(mesh);
    StreamSetup setup;
    DrawRange range;
    // Submesh 7 of 3 is taken as the last one, index 2. Six 16-bit indices lie before it, so it
    // starts at byte 12, and it has 6 indices of its own.
    ASSERT_TRUE(record.PrepareDraw(1, 7, setup, range, false));
    EXPECT_EQ(range.firstIndexByte, 12u);
    EXPECT_EQ(range.indexCount, 6u);

    // Without submeshes: record 0, an empty range.
    Mesh& bare = MakeMesh(1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    // Only the submesh list is emptied, after the upload, so the format and buffers remain and the
    // draw still succeeds. The reused range holds 6 indices from before, so the zeros below must
    // have been written.
    bare.sharedData->subMeshes.Resize(0);
    ASSERT_TRUE(Record(bare).PrepareDraw(1, 2, setup, range, false));
    EXPECT_EQ(range.indexCount, 0u);
    EXPECT_EQ(range.firstIndexByte, 0u);
}

TEST_F(MeshRenderDataTest, QuadsDrawFromTheirTriangleListOnlyWhenBothFeaturesAreMissing)
{
    Mesh& mesh = MakeMesh(1, {{GeometryTopology::Quads, {0, 1, 2, 3}}});
    const MeshRenderData& record = Record(mesh);
    struct Case {
        bool feature4;
        bool feature5;
        int32_t topology;
        uint32_t firstIndexByte;
        uint32_t indexCount;
    };
    // The upload appends the quad's triangle list to its own four indices: 4 * 2 = 8 bytes, then 6
    // indices. Either feature alone is enough to keep the quad topology and the range at byte 0.
    const Case cases[] = {
        {false, false, GeometryTopology::Triangles, 8, 6},
        {true, false, GeometryTopology::Quads, 0, 4},
        {false, true, GeometryTopology::Quads, 0, 4},
        {true, true, GeometryTopology::Quads, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.feature4) + std::to_string(c.feature5));
        // The answers change while the record stays the same, so the device has to be asked at
        // each PrepareDraw and not once at Init.
        device->answers.feature4 = c.feature4;
        device->answers.feature5 = c.feature5;
        StreamSetup setup;
        DrawRange range;
        ASSERT_TRUE(record.PrepareDraw(1, 0, setup, range, false));
        EXPECT_EQ(range.topology, c.topology);
        EXPECT_EQ(range.firstIndexByte, c.firstIndexByte);
        EXPECT_EQ(range.indexCount, c.indexCount);
    }
}

TEST_F(MeshRenderDataTest, AMeshWithoutAFormatOrVerticesDrawsNothing)
{
    Mesh* fresh = new Mesh(Label68, CreateMode::Normal);
    // Listed for TearDown to delete. The mesh is never given vertices or uploaded, which leaves it
    // without a vertex format.
    meshes.push_back(fresh);
    const MeshRenderData& record = Record(*fresh);
    StreamSetup setup;
    // A leftover count from an earlier draw; the check for 0 below shows that a refused draw
    // clears it.
    setup.streamCount = 2;
    DrawRange range;
    EXPECT_FALSE(record.PrepareDraw(1, 0, setup, range, false));
    EXPECT_EQ(setup.streamCount, 0u);
    EXPECT_EQ(setup.indexBuffer, nullptr);
}

}  // namespace
