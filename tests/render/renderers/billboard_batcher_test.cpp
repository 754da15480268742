// Billboard drawing: how nodes fall into batches, the geometry written per instance, the
// jobs of a batch on the recording device, the camera's billboard frame and its scope.

#include "render/renderers/billboard_batcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/vertex_format.h"
#include "render/render_node.h"
#include "render/renderers/billboard_data.h"
#include "tests/render/render_test_support.h"

namespace {

// Checks billboard drawing from plan to recorded output. Data blocks made by the fixture go into
// node records; the planner turns those into an order and batch ends, and the writer turns
// instances into vertices and indices. The batch and single draws run against the recording
// device, whose draws and job runs are then inspected. The camera side is tested without a device
// draw: orientation from a view matrix, the property sheet filled from it, and the begin, set and
// end sequence of the camera scope.
class BillboardBatcherTest : public RenderTest {
protected:
    // The blocks are released before the base class stops the engine and destroys the device, so
    // they are let go while the engine is still up.
    void TearDown() override
    {
        for (BillboardData* data : blocks)
            data->Release();
        RenderTest::TearDown();
    }
    // A block of vertexCount outline vertices (x = index) and a fan of indices below them.
    BillboardData* MakeData(uint32_t vertexCount, uint32_t indexCount)
    {
        // The fixture keeps the reference from creation in blocks and drops it in TearDown, so a
        // test uses the returned pointer without releasing it.
        BillboardData* data = CreateRefCounted<BillboardData>(LabelCoreRecords);
        data->width = 1.0f;
        data->height = 2.0f;
        EXPECT_TRUE(data->vertices.Resize(vertexCount));
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
            data->vertices[vertex] = Vector2f(float(vertex), 0.5f);
        EXPECT_TRUE(data->indices.Resize(indexCount));
        // Indices wrap round the vertices: 4 vertices and 6 indices give 0, 1, 2, 3, 0, 1. The
        // zero test avoids a modulo by zero for an empty block.
        for (uint32_t index = 0; index < indexCount; ++index)
            data->indices[index] = uint16_t(vertexCount != 0 ? index % vertexCount : 0);
        // The arrays were written directly, so the index check has to be run by hand. Tests that
        // alter an index later call it again for the same reason.
        data->RecheckIndices();
        blocks.push_back(data);
        return data;
    }
    std::vector<BillboardData*> blocks;
};

// The result points into the given vector, which must outlive it and must not be resized
// meanwhile.
std::vector<const BillboardNodeData*> Pointers(const std::vector<BillboardNodeData>& nodes)
{
    std::vector<const BillboardNodeData*> out;
    for (const BillboardNodeData& node : nodes)
        out.push_back(&node);
    return out;
}

TEST_F(BillboardBatcherTest, NodesGatherByDataBlockInListOrderAndUndrawableOnesJoinNoBatch)
{
    BillboardData* a = MakeData(4, 6);
    BillboardData* b = MakeData(4, 6);
    BillboardData* empty = MakeData(0, 0);
    BillboardData* wrong = MakeData(4, 6);
    // Valid indices for 4 vertices are 0 to 3, so 9 makes the whole block undrawable once it is
    // rechecked.
    wrong->indices[2] = 9;
    wrong->RecheckIndices();
    struct Case {
        const char* what;
        std::vector<BillboardNodeData> nodes;
        // Positions in the node list, grouped batch by batch; skipped nodes are absent and the
        // others keep their original numbers.
        std::vector<uint32_t> order;
        // One past the last entry of each batch within order. For A, B, A the order 0, 2, 1 with
        // ends 2, 3 means nodes 0 and 2 form the first batch and node 1 the second.
        std::vector<uint32_t> ends;
    };
    const Case cases[] = {
        {"A, B, A", {{a}, {b}, {a}}, {0, 2, 1}, {2, 3}},
        {"zero scale x", {{a}, {a, 0.0f}, {a}}, {0, 2}, {2}},
        {"negative scale y", {{a, 1.0f, -1.0f}, {b}}, {1}, {1}},
        {"empty asset", {{empty}, {a}}, {1}, {1}},
        {"index past the vertices", {{wrong}, {b}, {wrong}}, {1}, {1}},
    };
    for (const Case& test : cases) {
        const std::vector<const BillboardNodeData*> nodes = Pointers(test.nodes);
        DynamicArray<uint32_t> order(LabelTempThread);
        DynamicArray<uint32_t> ends(LabelTempThread);
        ASSERT_TRUE(PlanBillboardBatches(nodes.data(), uint32_t(nodes.size()), order, ends));
        EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.end()), test.order) << test.what;
        EXPECT_EQ(std::vector<uint32_t>(ends.begin(), ends.end()), test.ends) << test.what;
    }
}

TEST_F(BillboardBatcherTest, BatchesStopAtTheSixteenBitVertexLimitAndJobsAtFiveHundredAndTwelve)
{
    BillboardData* ten = MakeData(10, 12);
    // 6553 instances of 10 vertices make 65530, which 16-bit indices can reach; one more would
    // make 65540.
    EXPECT_EQ(BillboardBatchLimit(*ten), 6553u);
    std::vector<BillboardNodeData> many(20000, BillboardNodeData{ten});
    const std::vector<const BillboardNodeData*> nodes = Pointers(many);
    DynamicArray<uint32_t> order(LabelTempThread);
    DynamicArray<uint32_t> ends(LabelTempThread);
    ASSERT_TRUE(PlanBillboardBatches(nodes.data(), uint32_t(nodes.size()), order, ends));
    // Ends are running totals, not batch sizes: three full batches of 6553 reach 19659, and the
    // last batch holds the remaining 341.
    EXPECT_EQ(std::vector<uint32_t>(ends.begin(), ends.end()), (std::vector<uint32_t>{6553, 13106, 19659, 20000}));
    EXPECT_EQ(order.Size(), 20000u);

    // The expected values match whole division by 512 with a minimum of one job: 1000 gives 1,
    // 1024 gives 2 and 6553 gives 12. A job can therefore hold more than 512 instances.
    const struct {
        uint32_t instances;
        uint32_t jobs;
    } jobCases[] = {{1, 1}, {511, 1}, {1000, 1}, {1024, 2}, {1100, 2}, {6553, 12}};
    for (const auto& test : jobCases)
        EXPECT_EQ(BillboardJobCount(test.instances), test.jobs) << test.instances;
}

TEST_F(BillboardBatcherTest, GeometryRaisesEachInstancesIndicesByItsVerticesAndCarriesItsValues)
{
    BillboardData* quad = MakeData(4, 6);
    const BillboardInstance instances[3] = {{quad, Vector3f(1, 2, 3), 2.0f, 3.0f, 0.5f, 7.0f},
                                            {quad, Vector3f(4, 5, 6), 1.0f, 1.0f, 1.0f, 0.0f},
                                            {quad, Vector3f(7, 8, 9), 1.0f, 1.0f, 1.5f, 0.0f}};
    // Both buffers start with values the writer is not expected to produce, so an element left
    // unwritten shows up in the checks below.
    std::vector<float> vertices(12 * BillboardDrawing::VertexStride / sizeof(float), -1.0f);
    std::vector<uint16_t> indices(18, 0xFFFF);
    WriteBillboardGeometry(vertices.data(), indices.data(), *quad, instances, 0, 3, 0);
    for (uint32_t instance = 0; instance < 3; ++instance)
        for (uint32_t index = 0; index < 6; ++index)
            EXPECT_EQ(indices[instance * 6 + index], quad->indices[index] + instance * 4);
    // Vertex 5: instance 1's second outline vertex.
    const float* vertex = &vertices[5 * 9];
    // Nine floats per vertex: the instance position 4, 5, 6, the outline point 1, 0.5, then the
    // instance's four remaining values.
    EXPECT_EQ(std::vector<float>(vertex, vertex + 9), (std::vector<float>{4, 5, 6, 1, 0.5f, 1, 1, 1, 0}));
    EXPECT_EQ(vertices.back(), 0.0f) << "all 12 vertices written";
    // Float 8 is the last of vertex 0, so it carries the final value of instance 0.
    EXPECT_EQ(vertices[8], 7.0f) << "the extra value";

    VertexFormat& format = GetBillboardVertexFormat();
    EXPECT_EQ(format.GetChannelMask(), BillboardDrawing::ChannelMask);
}

TEST_F(BillboardBatcherTest, ABatchOfElevenHundredRunsTwoJobsOfFiveHundredAndFiftyInOneDraw)
{
    BillboardData* quad = MakeData(4, 6);
    // The nodes keep raw pointers to these records, so the vector is created at full size and not
    // resized afterwards.
    std::vector<BillboardNodeData> records(1100, BillboardNodeData{quad});
    std::vector<RenderNode> nodes(1100);
    std::vector<uint32_t> indices(1100);
    for (uint32_t node = 0; node < 1100; ++node) {
        nodes[node].customData = &records[node];
        // The x position equals the node number, which lets a vertex in the output be traced to
        // its instance.
        nodes[node].worldMatrix.SetTranslationRotation(Vector3f(float(node), 0, 0), Quaternionf::Identity());
        indices[node] = node;
    }
    const int32_t before = quad->RefCount();
    DrawBillboardBatch(nodes.data(), indices.data(), 1100, BillboardDrawing::ChannelMask);
    EXPECT_EQ(quad->RefCount(), before) << "the jobs dropped their references";
    ASSERT_EQ(device->jobRuns.size(), 1u);
    const RecordingGraphicsDevice::JobRun& run = device->jobRuns[0];
    // 1100 / 512 gives 2 jobs, and 1100 / 2 gives the 550 instances checked for them.
    EXPECT_EQ(run.jobCount, 2);
    ASSERT_EQ(run.requests.size(), 2u);
    EXPECT_EQ(run.requests[0].vertexCount, 550u * 4);
    EXPECT_EQ(run.requests[1].indexCount, 550u * 6);
    EXPECT_EQ(run.requests[0].vertexStride, BillboardDrawing::VertexStride);
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].vertexCount, 4400u);
    ASSERT_GE(draw.indices.size(), 6600u);
    // Entry 6599 is the last of 6600. The outline index there is 1, so the expected value is 4396
    // + 1 = 4397: indices count from the start of the batch, not of the job.
    EXPECT_EQ(draw.indices[6 * 1099 + 5], 4 * 1099 + quad->indices[5]) << "the second job's last index";
    ASSERT_GE(draw.bytes.size(), 4400u * BillboardDrawing::VertexStride);
    float x = 0.0f;
    // Vertex 4399 is the last one of instance 1099. Its first float is the instance position
    // alone; the outline x of 3 is stored separately and not added.
    std::memcpy(&x, &draw.bytes[4399u * BillboardDrawing::VertexStride], sizeof(x));
    EXPECT_EQ(x, 1099.0f) << "batched vertices are in world space";
}

TEST_F(BillboardBatcherTest, AnEmptyOrFailingBlockAsksForNoChunk)
{
    BillboardData* empty = MakeData(0, 0);
    BillboardData* wrong = MakeData(4, 6);
    wrong->indices[0] = 9;
    wrong->RecheckIndices();
    // Both draw paths are tried with both kinds of undrawable block, since each path has to turn
    // them away before asking the device for geometry.
    for (BillboardData* data : {empty, wrong}) {
        const BillboardNodeData record{data};
        DrawBillboardSingle(record, BillboardDrawing::ChannelMask);
        RenderNode nodes[2];
        nodes[0].customData = const_cast<BillboardNodeData*>(&record);
        nodes[1].customData = const_cast<BillboardNodeData*>(&record);
        const uint32_t indices[2] = {0, 1};
        DrawBillboardBatch(nodes, indices, 2, BillboardDrawing::ChannelMask);
    }
    EXPECT_TRUE(device->draws.empty());
    EXPECT_TRUE(device->jobRuns.empty());
}

TEST_F(BillboardBatcherTest, TheTangentFallsBackToTheCameraXAxisLookingStraightDown)
{
    // Rows of the view's rotation are the camera's axes: x = (1, 0, 0), z = (0, 1, 0).
    Matrix4x4f down;
    // The z axis becomes (0, 1, 0), parallel to up, so their cross product is zero and gives no
    // tangent direction.
    down.Get(1, 1) = 0.0f;
    down.Get(1, 2) = -1.0f;
    down.Get(2, 1) = 1.0f;
    down.Get(2, 2) = 0.0f;
    Vector3f tangent;
    Vector3f normal;
    float angle = -1.0f;
    ComputeBillboardOrientation(down, tangent, normal, angle);
    EXPECT_EQ(tangent, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(normal.z, -1.0f, 1e-6f);

    // Looking along +z: tangent z x up = (-1, 0, 0), angle atan2(1, 0) = pi / 2.
    ComputeBillboardOrientation(Matrix4x4f(), tangent, normal, angle);
    EXPECT_EQ(tangent, Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(angle, 1.5707963f, 1e-6f);
}

TEST_F(BillboardBatcherTest, ScriptSheetsHoldTheAssetsAndTheCamerasValues)
{
    BillboardData* quad = MakeData(4, 6);
    ASSERT_TRUE(quad->imageTexCoords.Resize(2));
    quad->imageTexCoords[0] = Vector4f(0, 0, 0.5f, 1);
    quad->imageTexCoords[1] = Vector4f(0.5f, 0, 0.5f, 1);
    PropertySheet sheet(LabelTempThread);
    const float stale[4] = {9, 9, 9, 9};
    // A value left from earlier use, to show that filling the sheet does not merely add to it.
    sheet.SetVector(ShaderPropertyNameToID("_Stale"), stale);
    MakeBillboardMaterialProperties(sheet, *quad, Matrix4x4f(), Vector3f(1, 2, 3));
    EXPECT_FALSE(sheet.HasProperty(ShaderPropertyNameToID("_Stale"))) << "the sheet is cleared first";
    const auto vector = [&](const char* name) {
        // A property that is not found leaves the -1 values in place, so the comparisons below
        // fail instead of reading unset memory.
        float value[4] = {-1, -1, -1, -1};
        const int32_t at = sheet.FindVector(ShaderPropertyNameToID(name));
        if (at >= 0)
            sheet.GetVectorAt(at, value);
        return std::vector<float>(value, value + 4);
    };
    // 1 and 2 are the width and height set by MakeData.
    EXPECT_EQ(vector("_BillboardSizeInfo"), (std::vector<float>{1, 2, 0, 0}));
    EXPECT_EQ(vector("_BillboardImageCountInfo")[0], 2.0f);
    EXPECT_EQ(vector("_BillboardTangent"), (std::vector<float>{-1, 0, 0, 0}));
    // The first three components are the camera position and the fourth is the angle, here pi / 2
    // as for the identity view.
    EXPECT_EQ(vector("_BillboardCameraParams")[2], 3.0f);
    EXPECT_NEAR(vector("_BillboardCameraParams")[3], 1.5707963f, 1e-6f);
    uint32_t count = 0;
    EXPECT_NE(sheet.GetArrayValues(PropertyKind::Vector, ShaderPropertyNameToID("_BillboardImageTexCoords"), &count),
              nullptr);
    EXPECT_EQ(count, 2u);
}

TEST_F(BillboardBatcherTest, TheCameraScopeRestoresOnlyWhatSetChanged)
{
    BillboardCameraValues values;
    values.keyword = 1;
    values.normal = Vector4f(9, 9, 9, 9);
    BillboardCameraScope untouched;
    untouched.Begin(values);
    // If End restored without a Set, it would bring back the 9 seen at Begin and lose this 5.
    values.normal = Vector4f(5, 5, 5, 5);  // written by another pass, not through the scope
    untouched.End();
    EXPECT_EQ(values.normal.x, 5.0f) << "End without Set restores nothing";

    BillboardCameraScope scope;
    // This Begin sees keyword 1 and normal 5, which are the values End has to bring back after Set
    // overwrites them.
    scope.Begin(values);
    scope.Set(0, Matrix4x4f(), Vector3f(1, 2, 3));
    EXPECT_EQ(values.keyword, 0);
    EXPECT_EQ(values.cameraParams.x, 1.0f);
    scope.End();
    EXPECT_EQ(values.keyword, 1);
    EXPECT_EQ(values.normal.x, 5.0f);
    EXPECT_EQ(values.cameraParams.x, 0.0f);
}

}  // namespace
