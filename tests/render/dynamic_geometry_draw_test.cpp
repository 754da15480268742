// The standard callbacks of per-frame geometry nodes on the recording device: one node's record
// in world space with its property block, and a batch's records in one draw, on the stack and
// past its limit.

#include "render/dynamic_geometry_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "math/matrix4x4.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"

namespace {

constexpr int32_t SetWorldMatrixSlot = 26;
constexpr int32_t ApplyPropertySheetSlot = 55;
constexpr uint32_t LineVertexStride = 24;

class DynamicGeometryDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        device->FrameHook();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    // count nodes over one chunk, node i owning vertices 2i .. 2i+1, every other one with a
    // property block.
    void MakeNodes(uint32_t count)
    {
        DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_TRUE(buffer->BeginChunk(LineVertexStride, 2 * count, 0, GeometryTopology::TriangleStrip, chunk));
        buffer->EndChunk(chunk, 2 * count, 0);
        data.resize(count);
        nodes.resize(count);
        items.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            data[i] = DynamicGeometryNodeData{chunk, 2 * i * LineVertexStride, 2, LineVertexStride};
            nodes[i].customData = &data[i];
            nodes[i].perDrawSheet = i % 2 == 0 ? &sheet : nullptr;
            items[i].nodeIndex = i;
        }
    }
    size_t Count(int32_t slot, size_t from) const
    {
        size_t count = 0;
        for (size_t i = from; i < device->calls.size(); ++i)
            count += device->calls[i].slot == slot ? 1 : 0;
        return count;
    }

    RecordingGraphicsDevice* device = nullptr;
    ChunkHandle chunk;
    PropertySheet sheet;
    std::vector<DynamicGeometryNodeData> data;
    std::vector<RenderNode> nodes;
    std::vector<RenderNodeRunItem> items;
};

TEST_F(DynamicGeometryDrawTest, ANodeDrawsItsOneRecordInWorldSpaceWithItsBlock)
{
    MakeNodes(3);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    device->SetWorldMatrix(moved);
    const size_t from = device->calls.size();
    RenderNodeDrawDynamic(nodes.data(), 2, nullptr, 0);
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity(0.0f));
    EXPECT_EQ(Count(SetWorldMatrixSlot, from), 1u);
    EXPECT_EQ(Count(ApplyPropertySheetSlot, from), 1u);
    ASSERT_EQ(device->draws.size(), 1u);
    ASSERT_EQ(device->draws[0].ranges.size(), 1u);
    EXPECT_EQ(device->draws[0].stride, LineVertexStride);
    EXPECT_EQ(device->draws[0].ranges[0].firstVertex, 4u);
    EXPECT_EQ(device->draws[0].ranges[0].vertexCount, 2u);

    nodes[1].customData = nullptr;
    RenderNodeDrawDynamic(nodes.data(), 1, nullptr, 0);
    EXPECT_EQ(device->draws.size(), 1u) << "a node without geometry draws nothing";
}

TEST_F(DynamicGeometryDrawTest, ABatchDrawsEveryRecordInOneCallOnTheStackOrPastIt)
{
    for (uint32_t count : {3u, DynamicBatchStackRecords, 300u}) {
        SCOPED_TRACE(count);
        device->draws.clear();
        MakeNodes(count);
        const size_t from = device->calls.size();
        const RenderNodeRun run{items.data(), count, nullptr, 0};
        RenderNodeDrawDynamicBatch(nodes.data(), run, InstancedPassState{});
        EXPECT_EQ(Count(SetWorldMatrixSlot, from), 1u);
        EXPECT_EQ(Count(ApplyPropertySheetSlot, from), (count + 1) / 2);
        ASSERT_EQ(device->draws.size(), 1u);
        const std::vector<GeometryDrawRange>& ranges = device->draws[0].ranges;
        ASSERT_EQ(ranges.size(), count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(ranges[i].firstVertex, 2 * i);
            EXPECT_EQ(ranges[i].vertexCount, 2u);
        }
    }
}

}  // namespace
