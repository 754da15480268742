// The callbacks of mesh render nodes on the recording device: what DrawMeshNode asks of the
// device, and the clean-up that drops the node's snapshot.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "render/mesh_node_draw.h"

namespace {

// One mesh of four vertices with a triangle submesh and a quad submesh, uploaded to the recording
// device and captured in a record that the node points to. The upload comes before the record's
// Init, since the tests expect the draw to use the mesh's GPU buffers.
class MeshNodeDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        ASSERT_TRUE(mesh->SetVertexData(layout, positions, 4));
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t quad[4] = {0, 1, 2, 3};
        ASSERT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, triangles, 6));
        ASSERT_TRUE(mesh->AddSubMesh(GeometryTopology::Quads, quad, 4));
        mesh->UploadGpuBuffers();
        device->FrameHook();  // the upload's block reference goes back
        record.Init(*mesh, nullptr, 3);
        node.meshDrawRecord = &record;
        node.draw = &DrawMeshNode;
        node.cleanup = &MeshRenderData::ReleaseNode;
        // Just the position channel is asked for, in line with the single stream expected in the
        // draw.
        pass.channelMask = 1u << VertexChannel::Position;
    }
    void TearDown() override
    {
        // The record and the mesh let go of their buffers while the device still exists, and the
        // thread's pointer is cleared before the device is destroyed. In the clean-up test the
        // record has been released already, so this call also runs on an emptied record.
        record.Release();
        mesh.reset();
        device->FrameHook();
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    RecordingGraphicsDevice* device = nullptr;
    // Held by pointer so that TearDown can destroy the mesh ahead of the device; a plain member
    // would live on until the fixture's destructor, after the device is gone.
    std::unique_ptr<Mesh> mesh = std::make_unique<Mesh>(Label68, CreateMode::Normal);
    MeshRenderData record;
    RenderNode node;
    ShaderPassBoundState pass;
};

TEST_F(MeshNodeDraw, TheSheetThenOneDrawOfOneInstance)
{
    PropertySheet sheet;
    // Both casts are needed: the braced list has to deduce a single element type, and nullptr has
    // a type of its own.
    for (const PropertySheet* perDraw : {static_cast<const PropertySheet*>(nullptr), static_cast<const PropertySheet*>(&sheet)}) {
        SCOPED_TRACE(perDraw != nullptr ? "with a sheet" : "without a sheet");
        node.perDrawSheet = perDraw;
        // The set-up and the previous round may have left calls on the device, so the check starts
        // from this position.
        const size_t from = device->calls.size();
        device->bufferDraws.clear();
        node.draw(&node, 0, &pass, 1);
        // Of what reaches the device, the sheet and the draw, in that order.
        std::vector<int32_t> slots;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (device->calls[index].slot == 55 || device->calls[index].slot == 69)
                slots.push_back(device->calls[index].slot);
        const std::vector<int32_t> expected = perDraw != nullptr ? std::vector<int32_t>{55, 69} : std::vector<int32_t>{69};
        EXPECT_EQ(slots, expected);
        ASSERT_EQ(device->bufferDraws.size(), 1u);
        const RecordingGraphicsDevice::BufferDraw& draw = device->bufferDraws[0];
        EXPECT_EQ(draw.indexBuffer, mesh->GetGpuBuffers().indexBuffer);
        ASSERT_EQ(draw.streams.size(), 1u);
        EXPECT_EQ(draw.streams[0].buffer, mesh->GetGpuBuffers().streams[0].vertexBuffer);
        EXPECT_EQ(draw.instanceCount, 1);
        // The quads submesh, from its triangle list on a device without quads.
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].topology, GeometryTopology::Triangles);
        // The triangle submesh takes 6 two-byte indices, 12 bytes, and the quad's own 4 indices
        // another 8, so the quad's triangle list starts at byte 20. Its 6 indices are the two
        // triangles that make up the quad.
        EXPECT_EQ(draw.ranges[0].firstIndexByte, 20u);
        EXPECT_EQ(draw.ranges[0].indexCount, 6u);
    }
}

TEST_F(MeshNodeDraw, NothingIsDrawnWithoutARecordOrADrawableMesh)
{
    // Two ways to have nothing to draw: a node with no record, then a record of a mesh that was
    // given no vertices and no upload. One start position serves both, so the empty trace covers
    // both calls.
    RenderNode bare;
    const size_t from = device->calls.size();
    DrawMeshNode(&bare, 0, &pass, 0);
    MeshRenderData empty;
    Mesh fresh(Label68, CreateMode::Normal);
    empty.Init(fresh, nullptr, 4);
    bare.meshDrawRecord = &empty;
    DrawMeshNode(&bare, 0, &pass, 0);
    EXPECT_EQ(device->Trace(from), "");
    // Released by hand while the mesh still exists: fresh is declared after empty and so is
    // destroyed first.
    empty.Release();
}

TEST_F(MeshNodeDraw, TheCleanUpDropsTheSnapshot)
{
    // Both pointers are copied beforehand, because the clean-up clears the record's sharedData and
    // the counts are read afterwards.
    SharedMeshData* snapshot = record.sharedData;
    MeshGpuBuffers* buffers = record.gpuBuffers;
    EXPECT_EQ(snapshot->RefCount(), 2);
    node.cleanup(node);
    EXPECT_EQ(node.meshDrawRecord, nullptr);
    EXPECT_EQ(record.sharedData, nullptr);
    EXPECT_EQ(snapshot->RefCount(), 1);
    EXPECT_EQ(buffers->RefCount(), 1);
}

}  // namespace
