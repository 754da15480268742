// The device's dynamic batch on the recording device: quads written as triangles, rebased
// indices, transformed vertices, primitive counts, what the statistics count, and a batch
// without a chunk.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/vertex_transform.h"
#include "tests/support/report_capture.h"

namespace {

// Four positions of a unit quad.
const float QuadPositions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Describes tightly packed positions, three floats or 12 bytes per vertex, in stream 0. The
// descriptor keeps the pointer and copies nothing, so the array must outlive its use.
VertexSourceDescriptor PositionSource(const void* positions)
{
    VertexSourceDescriptor source;
    source.channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    source.streams[0] = static_cast<const uint8_t*>(positions);
    source.strides[0] = 12;
    return source;
}

class DeviceDynamicBatch : public ::testing::Test {
protected:
    void SetUp() override { device = CreateRecordingGraphicsDevice(); }
    void TearDown() override { DestroyGraphicsDevice(device); }
    RecordingGraphicsDevice* device = nullptr;
};

TEST_F(DeviceDynamicBatch, TwoQuadsBecomeTwelveTriangleIndices)
{
    const uint32_t mask = 1;
    const uint16_t quad[4] = {0, 1, 2, 3};
    const VertexSourceDescriptor source = PositionSource(QuadPositions);
    // The reservation counts indices as the caller gives them: 8 for two quads, although the draw
    // ends up with 12.
    ASSERT_TRUE(device->BeginDynamicBatch(&mask, 1, 12, nullptr, 8, 8, GeometryTopology::Quads));
    Matrix4x4f shifted;
    // Element (0, 3) is the x translation, so the second quad moves 5 to the right.
    shifted.Get(0, 3) = 5;
    device->AddToDynamicBatch(Matrix4x4f{}, source, 0, 4, quad, 4, mask, 0);
    device->AddToDynamicBatch(shifted, source, 0, 4, quad, 4, mask, 0);
    // The statistics are counted when the batch ends, so starting the timer after the adds is
    // early enough.
    device->GetFrameStats().BeginTiming();
    EXPECT_EQ(device->EndDynamicBatch(0), 4);
    EXPECT_FALSE(device->IsDynamicBatchActive());

    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    EXPECT_EQ(draw.topology, GeometryTopology::Triangles);
    // Quad 0, 1, 2, 3 becomes triangles 0, 1, 2 and 0, 2, 3. The second quad passes the same
    // indices and has 4 added, the number of vertices already in the batch.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    ASSERT_EQ(draw.bytes.size(), 8u * 12);
    float x = 0;
    // Vertex 5 starts at byte 60. It is (1, 0, 0) before the move by 5, so x must read 6: the
    // vertices are stored already transformed.
    std::memcpy(&x, draw.bytes.data() + 5 * 12, 4);  // the second quad's second vertex
    EXPECT_EQ(x, 6.0f);
    EXPECT_NE(device->Trace().find("SetWorldMatrixWithType"), std::string::npos);

    const FrameStatsCounters& counters = device->GetFrameStats().counters;
    EXPECT_EQ(counters.dynamicBatches, 1u);
    EXPECT_EQ(counters.dynamicBatchedMeshes, 2u);
    EXPECT_EQ(counters.dynamicBatchPrimitives, 4u);
    EXPECT_EQ(counters.dynamicBatchVertices, 8u);
    // A short batch may measure zero ticks, so the check just rules out a negative time.
    EXPECT_GE(counters.dynamicBatchTicks, 0);
}

TEST_F(DeviceDynamicBatch, PrimitiveCountsFollowTheTopology)
{
    struct Case {
        int32_t topology;
        uint32_t reserved;  // a strip reserves room for its three joining indices
        uint32_t given;
        int32_t primitives;
    };
    const Case cases[] = {
        {GeometryTopology::Triangles, 6, 6, 2},
        {GeometryTopology::TriangleStrip, 8, 5, 4},  // its odd count repeats the last index
        {GeometryTopology::Lines, 4, 4, 2},
        {GeometryTopology::LineStrip, 4, 4, 3},
        {GeometryTopology::Points, 3, 3, 3},
    };
    const uint16_t indices[6] = {0, 1, 2, 3, 0, 1};
    const uint32_t mask = 1;
    for (const Case& c : cases) {
        // One device serves all the cases, so each EndDynamicBatch must leave it ready for the
        // next begin.
        ASSERT_TRUE(device->BeginDynamicBatch(&mask, 1, 12, nullptr, 4, c.reserved, c.topology));
        device->AddToDynamicBatch(Matrix4x4f{}, PositionSource(QuadPositions), 0, 4, indices, c.given, mask, 0);
        EXPECT_EQ(device->EndDynamicBatch(0), c.primitives) << c.topology;
    }
    // The timer was stopped: nothing was counted.
    EXPECT_EQ(device->GetFrameStats().counters.dynamicBatches, 0u);
    EXPECT_EQ(device->GetFrameStats().counters.dynamicBatchVertices, 0u);
}

TEST_F(DeviceDynamicBatch, ABatchWithoutAChunkIgnoresItsAdds)
{
    ReportCapture reports;
    const uint32_t mask = 1;
    // 64 bytes x 2^27 vertices: more than a chunk may take.
    EXPECT_FALSE(device->BeginDynamicBatch(&mask, 1, 64, nullptr, 1u << 27, 6, GeometryTopology::Triangles));
    const uint16_t indices[3] = {0, 1, 2};
    // A caller may go on adding after a failed begin; the mesh is dropped and the end below
    // returns 0.
    device->AddToDynamicBatch(Matrix4x4f{}, PositionSource(QuadPositions), 0, 3, indices, 3, mask, 0);
    // The timer runs here on purpose: a zero count then shows that the failed batch is not
    // counted, and not merely that counting was off.
    device->GetFrameStats().BeginTiming();
    EXPECT_EQ(device->EndDynamicBatch(0), 0);
    EXPECT_TRUE(device->draws.empty());
    EXPECT_EQ(device->GetFrameStats().counters.dynamicBatches, 0u);
    // And no batch at all.
    EXPECT_EQ(device->EndDynamicBatch(0), 0);
}

TEST_F(DeviceDynamicBatch, AMeshBeyondTheReservedCountsIsSkipped)
{
    ReportCapture reports;
    const uint32_t mask = 1;
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // Room for exactly one of the meshes below. The second would bring the totals to 8 vertices
    // and 12 indices.
    ASSERT_TRUE(device->BeginDynamicBatch(&mask, 1, 12, nullptr, 4, 6, GeometryTopology::Triangles));
    device->AddToDynamicBatch(Matrix4x4f{}, PositionSource(QuadPositions), 0, 4, indices, 6, mask, 0);
    device->AddToDynamicBatch(Matrix4x4f{}, PositionSource(QuadPositions), 0, 4, indices, 6, mask, 0);
    EXPECT_EQ(reports.CountContaining({"does not fit"}), 1u);
    // The mesh that does not fit is left out whole, and the first one's two triangles are still
    // drawn.
    EXPECT_EQ(device->EndDynamicBatch(0), 2);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].indices.size(), 6u);
}

TEST(BatchLimit, IsSixtyFourThousand) { EXPECT_EQ(GetBatchLimit(), 64000); }

}  // namespace
