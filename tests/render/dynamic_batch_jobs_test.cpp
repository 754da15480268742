// Dynamic batches of node runs: the size rules, how meshes are laid out into job records and
// submissions, and what one job writes into the chunk.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/dynamic_geometry_buffer.h"
#include "render/dynamic_batch_jobs.h"

namespace {

// Checks dynamic batching on plain memory, without a graphics device. Mesh descriptions go to a
// planner, whose Add takes a mesh or refuses it when the submission has no room; Finish then
// returns how many records are in use. Records and ranges lie in the Submission's two arrays and
// match index for index. A job takes one such pair, once the caller has set the range's
// destination pointers, and writes that record's vertices and indices.
const float Positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const uint16_t QuadIndices[4] = {0, 1, 2, 3};
// Returning to vertex 0 gives four vertices an odd index count, which the strip test needs to see
// the padding index.
const uint16_t StripIndices[5] = {0, 1, 2, 3, 0};
const std::vector<uint16_t> ZeroIndices(10000, 0);  // index data for the planner's counting cases

// The source is the four Positions whatever vertexCount says. Larger counts suit tests that only
// plan; a mesh handed to DynamicBatchJob must stay within four vertices.
DynamicBatchMesh FixtureMesh(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices = nullptr)
{
    DynamicBatchMesh mesh;
    mesh.source.channels[0] = {0, 0, VertexChannelFormat::Float32, 3};
    mesh.source.streams[0] = reinterpret_cast<const uint8_t*>(Positions);
    mesh.source.strides[0] = 12;
    mesh.vertexCount = vertexCount;
    mesh.indexCount = indexCount;
    mesh.indices = indices;
    return mesh;
}

// Each planner writes through pointers into these vectors, so the Submission must outlive it, and
// a later planner from the same Submission overwrites the earlier results.
struct Submission {
    std::vector<DynamicBatchJobRecord> records = std::vector<DynamicBatchJobRecord>(DynamicBatchMaxRecords);
    std::vector<DynamicGeometryRequest> ranges = std::vector<DynamicGeometryRequest>(DynamicBatchMaxRecords);
    DynamicBatchPlanner Planner(uint32_t budget, int32_t topology = GeometryTopology::Triangles)
    {
        return DynamicBatchPlanner(records.data(), ranges.data(), budget, topology, 1, 12);
    }
};

TEST(DynamicBatchRules, VertexBudgetPerRecord)
{
    // The budget is 32000 shared among the workers, but not below 4000: 4 workers get 8000, while
    // 16 get 4000 instead of 2000. Zero workers count as one.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 32000}, {1, 32000}, {4, 8000}, {8, 4000}, {16, 4000}};
    for (const auto& [workers, budget] : cases)
        EXPECT_EQ(DynamicBatchVertexBudget(workers), budget) << workers;
}

TEST(DynamicBatchRules, CanBatchDynamically)
{
    struct Case {
        uint32_t mask, vertices;
        bool keeps, expected;
    };
    // The first four cases sit on either side of 900 vertices times channels: 3 x 300 and 4 x 225
    // pass, and one more vertex fails. The last is well under that, so the false keeps flag alone
    // rejects it.
    const Case cases[] = {
        {0x7, 300, true, true}, {0x7, 301, true, false}, {0xF, 225, true, true},
        {0xF, 226, true, false}, {0x1, 300, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanBatchDynamically(c.mask, c.vertices, c.keeps), c.expected) << c.mask << " " << c.vertices;
}

TEST(DynamicBatchPlanner, RecordsCloseAtSixtyFourMeshesTheBudgetAndTheIndexLimit)
{
    Submission s;
    {
        DynamicBatchPlanner planner = s.Planner(32000);
        for (int i = 0; i < 65; ++i)
            ASSERT_TRUE(planner.Add(FixtureMesh(3, 3, ZeroIndices.data())));
        ASSERT_EQ(planner.Finish(), 2u);
        EXPECT_EQ(s.records[0].meshCount, 64u);
        EXPECT_EQ(s.ranges[0].vertexCount, 192u);
        // The 65th mesh opens the second record, whose base is the 64 x 3 vertices before it.
        EXPECT_EQ(s.records[1].baseVertex, 192u);
    }
    {
        DynamicBatchPlanner planner = s.Planner(4000);
        for (int i = 0; i < 15; ++i)
            ASSERT_TRUE(planner.Add(FixtureMesh(300, 3, ZeroIndices.data())));
        ASSERT_EQ(planner.Finish(), 2u);
        // Thirteen meshes hold 3900 vertices, still under 4000, so the fourteenth joins the same
        // record. The budget can thus be overshot by part of a mesh, unlike the index limit in the
        // next case.
        EXPECT_EQ(s.records[0].meshCount, 14u);  // 4200 vertices reach the budget
    }
    {
        // The fourth mesh would bring the index total to 40000: the record closes first.
        DynamicBatchPlanner planner = s.Planner(32000);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(planner.Add(FixtureMesh(4, 10000, ZeroIndices.data())));
        ASSERT_EQ(planner.Finish(), 2u);
        EXPECT_EQ(s.ranges[0].indexCount, 30000u);
        EXPECT_EQ(s.ranges[1].indexCount, 10000u);
    }
    {
        // A mesh that names indices but has no index data writes none, so it reserves none.
        DynamicBatchPlanner planner = s.Planner(32000);
        ASSERT_TRUE(planner.Add(FixtureMesh(4, 6)));
        ASSERT_TRUE(planner.Add(FixtureMesh(4, 4, QuadIndices)));
        ASSERT_EQ(planner.Finish(), 1u);
        EXPECT_EQ(s.ranges[0].indexCount, 4u);
    }
    {
        // Quads count as triangles.
        DynamicBatchPlanner planner = s.Planner(32000, GeometryTopology::Quads);
        ASSERT_TRUE(planner.Add(FixtureMesh(4, 8, ZeroIndices.data())));
        // Eight indices make two quads, each written as two triangles: 2 x 6 = 12.
        EXPECT_EQ(planner.IndexTotal(), 12u);
    }
}

TEST(DynamicBatchPlanner, ASubmissionHoldsEightyEightRecordsAnd65535Vertices)
{
    Submission s;
    DynamicBatchPlanner planner = s.Planner(32000);
    // One-vertex meshes fill records by mesh count alone, far from the vertex limits, so the
    // refusal that follows can only come from running out of records.
    for (uint32_t i = 0; i < DynamicBatchMaxRecords * DynamicBatchMaxMeshesPerRecord; ++i)
        ASSERT_TRUE(planner.Add(FixtureMesh(1, 0)));
    EXPECT_FALSE(planner.Add(FixtureMesh(1, 0)));
    EXPECT_EQ(planner.Finish(), DynamicBatchMaxRecords);

    // The huge budget keeps the per-record rule out of the way. 65000 + 536 is 65536, one too many
    // for the submission; the refused mesh is not counted, so 535 still fits and reaches exactly
    // 65535.
    DynamicBatchPlanner vertices = s.Planner(1u << 30);
    ASSERT_TRUE(vertices.Add(FixtureMesh(65000, 0)));
    EXPECT_FALSE(vertices.Add(FixtureMesh(536, 0)));
    EXPECT_TRUE(vertices.Add(FixtureMesh(535, 0)));
}

TEST(DynamicBatchJob, WritesRebasedQuadsAndTransformedVertices)
{
    Submission s;
    DynamicBatchPlanner planner = s.Planner(32000, GeometryTopology::Quads);
    DynamicBatchMesh shifted = FixtureMesh(4, 4, QuadIndices);
    // Row 1, column 3 is the y translation, so this mesh's vertices move up by 10.
    shifted.matrix.Get(1, 3) = 10;
    ASSERT_TRUE(planner.Add(FixtureMesh(4, 4, QuadIndices)));
    ASSERT_TRUE(planner.Add(shifted));
    ASSERT_EQ(planner.Finish(), 1u);
    std::vector<float> vertices(8 * 3, -1.0f);
    std::vector<uint16_t> indices(12, 0);
    // The job writes through the pointers in its range, so a copy of the planned range is aimed at
    // the local buffers first.
    DynamicGeometryRequest range = s.ranges[0];
    range.vertices = reinterpret_cast<uint8_t*>(vertices.data());
    range.indices = indices.data();
    DynamicBatchJob(s.records[0], range);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(vertices[4 * 3 + 1], 10.0f);
    // Vertex 6 is the shifted mesh's third corner, (1, 1, 0), so its y is 1 + 10.
    EXPECT_EQ(vertices[6 * 3 + 1], 11.0f);
}

TEST(DynamicBatchJob, StripsJoinAcrossRecordsWithoutReadingTheOtherRecord)
{
    Submission s;
    // One mesh per record, so the second strip starts a new record.
    DynamicBatchPlanner planner = s.Planner(4, GeometryTopology::TriangleStrip);
    ASSERT_TRUE(planner.Add(FixtureMesh(4, 5, StripIndices)));
    ASSERT_TRUE(planner.Add(FixtureMesh(4, 5, StripIndices)));
    ASSERT_EQ(planner.Finish(), 2u);
    EXPECT_EQ(s.ranges[0].indexCount, 6u);      // odd count: the last index repeated
    EXPECT_EQ(s.ranges[1].indexCount, 2u + 6);  // two joining indices too
    std::vector<float> vertices(8 * 3);
    // The fill value is no valid index here, so a slot that neither job writes shows up in the
    // comparison.
    std::vector<uint16_t> indices(14, 0xFFFF);
    for (uint32_t r = 0; r < 2; ++r) {
        DynamicGeometryRequest range = s.ranges[r];
        range.vertices = reinterpret_cast<uint8_t*>(vertices.data() + r * 12);
        // The second record's output starts after the first's four vertices, 12 floats, and its
        // six indices.
        range.indices = indices.data() + (r == 0 ? 0 : 6);
        DynamicBatchJob(s.records[r], range);
    }
    // The first six are strip one with its last index repeated. Then come the joining pair, 0 from
    // the end of strip one and 4 from the start of strip two, and strip two rebased by 4 and
    // padded. The padding makes strip two start at an even position, 8, which preserves its
    // winding.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 0, 0, 0, 4, 4, 5, 6, 7, 4, 4}));
}

}  // namespace
