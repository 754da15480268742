// The mesh pieces the batched draws read, on the recording device: the upload with the triangle
// lists of quads and strips, lost buffers of dynamic meshes, the shared vertex formats, submesh
// draw ranges, and the references a mesh draw record holds.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"

namespace {

const float Positions[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};

void PositionLayout(ChannelInfo (&layout)[VertexChannel::Count])
{
    for (ChannelInfo& channel : layout)
        channel = ChannelInfo{};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
}

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is process-wide: the format counts below start from an empty one whatever
        // ran before.
        DestroyVertexFormatCache();
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    // A mesh of the six positions with the submeshes given.
    void Fill(Mesh& mesh, std::initializer_list<std::pair<int32_t, std::vector<uint16_t>>> subMeshes)
    {
        ChannelInfo layout[VertexChannel::Count];
        PositionLayout(layout);
        ASSERT_TRUE(mesh.SetVertexData(layout, Positions, 6));
        for (const auto& [topology, indices] : subMeshes)
            ASSERT_TRUE(mesh.AddSubMesh(topology, indices.data(), uint32_t(indices.size())));
    }

    std::vector<uint16_t> UploadedIndices(const Mesh& mesh)
    {
        GraphicsBuffer* buffer = mesh.GetGpuBuffers().indexBuffer;
        if (buffer == nullptr)
            return {};
        const auto* bytes = static_cast<const uint16_t*>(device->BeginBufferWrite(buffer, 0, buffer->byteSize));
        return std::vector<uint16_t>(bytes, bytes + buffer->byteSize / 2);
    }

    RecordingGraphicsDevice* device = nullptr;
};

TEST_F(MeshTest, UploadAppendsTheTriangleListsOfQuadsAndStrips)
{
    Mesh mesh(Label68, CreateMode::Normal);
    // Two quads, then a strip of five indices whose third triangle is degenerate.
    Fill(mesh, {{GeometryTopology::Quads, {0, 1, 2, 3, 1, 4, 5, 2}}, {GeometryTopology::TriangleStrip, {0, 1, 3, 3, 2}}});
    mesh.UploadGpuBuffers();
    EXPECT_EQ(mesh.GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), 0u);

    // 13 own indices, the two quads as 12 triangle indices, then the strip's one whole triangle:
    // 1 3 3 and 3 3 2 are degenerate.
    const std::vector<uint16_t> uploaded = UploadedIndices(mesh);
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 1, 4, 5, 2, 0, 1, 3, 3, 2, 0, 1,
                                            2, 0, 2, 3, 1, 4, 5, 1, 5, 2, 0, 1, 3};
    EXPECT_EQ(uploaded, expected);
    const SubMesh& quads = mesh.GetSharedData().subMeshes[0];
    EXPECT_EQ(quads.triangleFirstByte, 26u);
    EXPECT_EQ(quads.triangleIndexCount, 12u);
    const SubMesh& strip = mesh.GetSharedData().subMeshes[1];
    EXPECT_EQ(strip.triangleFirstByte, 50u);
    EXPECT_EQ(strip.triangleIndexCount, 3u);
    ASSERT_NE(mesh.GetGpuBuffers().vertexFormat, nullptr);
    EXPECT_EQ(mesh.GetGpuBuffers().streams[0].stride, 12u);
}

TEST_F(MeshTest, UploadWithoutIndicesReleasesTheIndexBuffer)
{
    Mesh mesh(Label68, CreateMode::Normal);
    Fill(mesh, {{GeometryTopology::Triangles, {0, 1, 2}}});
    mesh.UploadGpuBuffers();
    ASSERT_NE(mesh.GetGpuBuffers().indexBuffer, nullptr);

    Mesh empty(Label68, CreateMode::Normal);
    Fill(empty, {});
    empty.UploadGpuBuffers();
    EXPECT_EQ(empty.GetGpuBuffers().indexBuffer, nullptr);
    EXPECT_NE(empty.GetGpuBuffers().vertexFormat, nullptr);
}

TEST_F(MeshTest, OnlyDynamicMeshesNoticeLostBuffers)
{
    Mesh still(Label68, CreateMode::Normal), dynamic(Label68, CreateMode::Normal);
    Fill(still, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Fill(dynamic, {{GeometryTopology::Triangles, {0, 1, 2}}});
    dynamic.MarkDynamic();
    still.UploadGpuBuffers();
    dynamic.UploadGpuBuffers();

    still.GetGpuBuffers().streams[0].vertexBuffer->lost = 1;
    still.CheckGpuBuffersLost();
    EXPECT_EQ(still.GetFlags() & MeshFlag::VerticesDirty, 0u);

    GraphicsBuffer* lostVertices = dynamic.GetGpuBuffers().streams[0].vertexBuffer;
    lostVertices->lost = 1;
    dynamic.CheckGpuBuffersLost();
    EXPECT_EQ(dynamic.GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), MeshFlag::VerticesDirty);
    dynamic.GetGpuBuffers().indexBuffer->lost = 1;
    dynamic.CheckGpuBuffersLost();
    EXPECT_NE(dynamic.GetFlags() & MeshFlag::IndicesDirty, 0u);

    // The lost vertex buffer is made again; the index buffer is refilled in place.
    GraphicsBuffer* indexBuffer = dynamic.GetGpuBuffers().indexBuffer;
    const size_t created = device->CountOf(63);
    dynamic.UploadGpuBuffers();
    EXPECT_EQ(device->CountOf(63), created + 1);
    EXPECT_EQ(dynamic.GetGpuBuffers().streams[0].vertexBuffer->lost, 0);
    EXPECT_EQ(dynamic.GetGpuBuffers().indexBuffer, indexBuffer);
    EXPECT_EQ(indexBuffer->lost, 0);
    EXPECT_EQ(dynamic.GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), 0u);

    const size_t dirtied = device->CountOf(64);
    dynamic.MarkDynamic();  // already dynamic: nothing to refill
    dynamic.UploadGpuBuffers();
    EXPECT_EQ(device->CountOf(64), dirtied);
}

TEST_F(MeshTest, IdenticalLayoutsShareOneFormat)
{
    ChannelInfo a[VertexChannel::Count], b[VertexChannel::Count];
    PositionLayout(a);
    PositionLayout(b);
    a[VertexChannel::TexCoord0] = b[VertexChannel::TexCoord0] = {0, 12, VertexChannelFormat::Float32, 2};
    VertexFormatCache& cache = GetVertexFormatCache();
    VertexFormat* first = cache.GetFormat(a);
    EXPECT_EQ(cache.GetFormat(b), first);
    b[VertexChannel::TexCoord0].offset = 16;
    VertexFormat* other = cache.GetFormat(b);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.GetFormat(a), first);
    EXPECT_EQ(cache.FormatCount(), 2u);
    EXPECT_EQ(first->GetChannelMask(), 0x9u);
}

TEST(SubMeshDrawRange, QuadsAndStripsTakeTheirTriangleListsByDevice)
{
    SubMesh subMesh;
    subMesh.firstByte = 8;
    subMesh.indexCount = 8;
    subMesh.triangleFirstByte = 40;
    subMesh.triangleIndexCount = 12;
    subMesh.firstVertex = 2;
    subMesh.vertexCount = 6;
    struct Case {
        int32_t topology;
        bool trianglesForStrips;
        bool asTriangles;
    };
    const Case cases[] = {
        {GeometryTopology::Quads, false, true},
        {GeometryTopology::Quads, true, false},
        {GeometryTopology::TriangleStrip, false, false},
        {GeometryTopology::TriangleStrip, true, true},
        {GeometryTopology::Triangles, true, false},
    };
    for (const Case& c : cases) {
        subMesh.topology = c.topology;
        const DrawRange range = subMesh.GetDrawRange(c.trianglesForStrips);
        EXPECT_EQ(range.topology, c.asTriangles ? GeometryTopology::Triangles : c.topology) << c.topology;
        EXPECT_EQ(range.firstIndexByte, c.asTriangles ? 40u : 8u) << c.topology;
        EXPECT_EQ(range.indexCount, c.asTriangles ? 12u : 8u) << c.topology;
        EXPECT_EQ(range.firstVertex, 2u);
        EXPECT_EQ(range.vertexCount, 6u);
        EXPECT_EQ(range.baseVertex, 0u);
    }
}

TEST_F(MeshTest, DrawRecordKeepsItsSnapshotWhileTheMeshChanges)
{
    Mesh mesh(Label68, CreateMode::Normal);
    Fill(mesh, {{GeometryTopology::Triangles, {0, 1, 2}}, {GeometryTopology::Triangles, {0, 2, 3}},
                {GeometryTopology::Quads, {1, 4, 5, 2}}});
    MeshRenderData record;
    StreamSetup buffers;
    DeviceDrawRange range;
    record.Init(mesh, nullptr, 7);
    EXPECT_FALSE(record.SetupStreams(1, buffers, false, false));  // nothing uploaded yet
    record.Release();

    mesh.UploadGpuBuffers();
    device->FrameHook();  // the device gives the upload's block reference back at the frame's end
    record.Init(mesh, nullptr, 7);
    SharedMeshData* snapshot = record.sharedData;
    EXPECT_EQ(snapshot->RefCount(), 2);
    ASSERT_TRUE(record.PrepareDraw(1, 7, buffers, range, false));
    EXPECT_EQ(buffers.indexBuffer, mesh.GetGpuBuffers().indexBuffer);
    ASSERT_EQ(buffers.streamCount, 1u);
    EXPECT_EQ(buffers.streams[0].stride, 12u);
    // Submesh 7 of 3 draws the last one; the device draws quads from their triangle list.
    EXPECT_EQ(range.topology, GeometryTopology::Triangles);
    EXPECT_EQ(range.indexCount, 6u);

    // Editing copies the shared block: the record's snapshot keeps its three submeshes.
    const uint16_t more[3] = {3, 4, 5};
    ASSERT_TRUE(mesh.AddSubMesh(GeometryTopology::Triangles, more, 3));
    EXPECT_NE(&mesh.GetSharedData(), snapshot);
    EXPECT_EQ(snapshot->RefCount(), 1);
    EXPECT_EQ(snapshot->GetSubMeshCount(), 3u);
    EXPECT_EQ(mesh.GetSubMeshCount(), 4u);

    // The device holds the reference it is handed until the frame ends.
    snapshot->Retain();
    device->ReleaseSharedMeshData(snapshot);
    EXPECT_EQ(snapshot->RefCount(), 2);
    device->FrameHook();
    EXPECT_EQ(snapshot->RefCount(), 1);
    record.Release();
    EXPECT_EQ(record.sharedData, nullptr);
    EXPECT_EQ(record.gpuBuffers, nullptr);
}

TEST(SharedMeshData, SubMeshIndexDataStaysInsideTheIndices)
{
    SharedMeshData* data = SharedMeshData::Create();
    EXPECT_EQ(data->GetSubMeshIndexData(0), nullptr);
    EXPECT_EQ(data->GetSubMeshClamped(3), nullptr);
    SubMesh subMesh;
    ASSERT_TRUE(data->subMeshes.PushBack(subMesh));
    EXPECT_EQ(data->GetSubMeshIndexData(0), nullptr);  // no index data
    ASSERT_TRUE(data->indexBytes.Resize(6));
    EXPECT_NE(data->GetSubMeshIndexData(0), nullptr);
    data->subMeshes[0].firstByte = 6;
    EXPECT_EQ(data->GetSubMeshIndexData(0), nullptr);  // at the end of the index data
    EXPECT_EQ(data->GetSubMeshIndexData(1), nullptr);
    data->Release();
}

}  // namespace
