/*
 * Runs a canvas through its batch update and checks the result in BatchData: the draw groups, the
 * batch ranges and the bytes of the vertex and index buffers. Renderers are made under the
 * fixture's canvas, Update starts the rebuild and waits for it, and only then is BatchData read.
 * The second fixture rebuilds one large canvas twice, first without a job queue and then with
 * three workers, and needs both results to be the same.
 */
#include "modules/ui/canvas/ui_geometry_jobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/ui_mesh_vertex.h"
#include "modules/ui/canvas/ui_geometry_fill.h"
#include "objects/component_adding.h"
#include "tests/modules/ui/canvas/canvas_test_support.h"

namespace {

class UIGeometryJobsTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        canvas = MakeCanvas("canvas");
        material = MakeMaterial();
    }
    // Each quad uses the fixture's one material, so several quads under the canvas can end up in
    // the same batch.
    UICanvasRenderer* Quad(const char* name, float lo, float hi)
    {
        UICanvasRenderer* renderer = MakeRenderer(name, TransformOf(canvas));
        renderer->SetMesh(MakeQuadMesh(1, lo, hi));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        return renderer;
    }
    void Update()
    {
        canvas->UpdateBatches(false);
        canvas->WaitForBatches();
    }

    UICanvas* canvas = nullptr;
    Material* material = nullptr;
};

TEST_F(UIGeometryJobsTest, ACanvasRebuildFillsItsBuffersWithOneBatch)
{
    // The quads overlap between 5 and 10 but share their material, so one batch holds both: 2 * 4
    // = 8 vertices and 2 * 6 = 12 indices.
    Quad("first", 0.0f, 10.0f);
    Quad("second", 5.0f, 15.0f);
    Update();
    const UIBatchData& data = canvas->BatchData();
    ASSERT_EQ(data.drawGroups.Size(), 1u);
    EXPECT_EQ(data.drawGroups[0].material, material->GetInstanceId());
    ASSERT_EQ(data.batchesUsed, 1);
    EXPECT_EQ(data.drawBatches[0].range.vertexCount, 8u);
    EXPECT_EQ(data.drawBatches[0].range.indexCount, 12u);
    EXPECT_EQ(data.vertexStride, 60);
    ASSERT_NE(data.vertexFormat, nullptr);
    EXPECT_EQ(data.vertexFormat->GetChannelMask(), UIBatching::CanvasVertexChannelMask);
    EXPECT_FLOAT_EQ(data.bounds.max.x, 15.0f);

    const std::vector<uint16_t> indices = BufferContents<uint16_t>(data.indexBuffer, 12);
    // The second quad's indices are moved on by 4, the vertex count of the first: its 0, 1, 2, 2,
    // 3, 0 becomes 4, 5, 6, 6, 7, 4.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    const std::vector<UIMeshVertex> vertices = BufferContents<UIMeshVertex>(data.vertexBuffer, 8);
    // Vertex 2 is a corner of the first quad at its high end, 10; vertex 4 begins the second quad,
    // at its low end, 5.
    EXPECT_FLOAT_EQ(vertices[2].position.x, 10.0f);
    EXPECT_FLOAT_EQ(vertices[4].position.x, 5.0f);
    uint8_t colour[4];
    std::memcpy(colour, &vertices[0].colour, 4);
    EXPECT_EQ(colour[0], 255);
    EXPECT_EQ(colour[3], 255);
}

TEST_F(UIGeometryJobsTest, BuffersOnlyGrowAndASharedOneIsReplaced)
{
    UICanvasRenderer* first = Quad("first", 0.0f, 10.0f);
    Quad("second", 20.0f, 30.0f);
    Update();
    UICanvasBuffer* vertices = canvas->BatchData().vertexBuffer;
    const uint32_t grown = vertices->byteSize;
    EXPECT_EQ(grown, 8u * 60u);

    // One quad needs only 4 * 60 = 240 bytes, yet the same buffer stays in use with its 480.
    first->SetCull(true);
    Update();
    EXPECT_EQ(canvas->BatchData().vertexBuffer, vertices);
    EXPECT_EQ(vertices->byteSize, grown) << "never shrunk";

    vertices->Retain();  // a render node of a camera still draws from it
    first->SetCull(false);
    Update();
    // While somebody else holds a reference, the canvas must not write into the buffer. It moves
    // to another one and drops its own reference, so the count goes from 2 to 1.
    EXPECT_NE(canvas->BatchData().vertexBuffer, vertices);
    EXPECT_EQ(vertices->RefCount(), 1) << "the other holder keeps the old buffer";
    vertices->Release();
}

TEST_F(UIGeometryJobsTest, EmptyOrInvisibleCanvasDrawsNothing)
{
    UICanvasRenderer* renderer = Quad("quad", 0.0f, 10.0f);
    renderer->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    Update();
    EXPECT_EQ(canvas->BatchData().drawGroups.Size(), 0u);
    EXPECT_EQ(canvas->BatchData().batchesUsed, 0);

    // Makes the renderer visible again, so that the empty result below can come only from the
    // group's alpha.
    renderer->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    Entity* groupEntity = canvas->GetEntity();
    Component* group = AddComponentByName(groupEntity, "UICanvasGroup", nullptr);
    ASSERT_NE(group, nullptr);
    static_cast<UICanvasGroup*>(group)->SetAlpha(0.0f);
    canvas->MarkDirty(UIInstructionDirty::DrawData);
    Update();
    EXPECT_EQ(canvas->BatchData().drawGroups.Size(), 0u) << "a canvas of alpha 0 schedules nothing";
}

}  // namespace

namespace {

// The draw data a canvas of many renderers gets, as groups, batch ranges and buffer bytes.
struct DrawDataImage {
    // Two numbers for each group: its material id, then its batch count.
    std::vector<int32_t> groups;
    // Four numbers for each batch: first index byte, index count, base vertex and vertex count.
    std::vector<uint32_t> ranges;
    std::vector<UIMeshVertex> vertices;
    std::vector<uint16_t> indices;
};

class UIGeometryJobsOnWorkersTest : public UIGeometryJobsTest {
protected:
    static constexpr int32_t RendererCount = 2600;  // four ranges on three workers

    void BuildCanvas()
    {
        Mesh* mesh = MakeQuadMesh(1, 0.0f, 12.0f);
        Material* second = MakeMaterial();
        for (int32_t i = 0; i < RendererCount; ++i) {
            UICanvasRenderer* renderer = MakeRenderer("quad", TransformOf(canvas));
            renderer->SetMesh(mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(i % 3 == 0 ? second : material, 0);
            // The steps of 37 and 53 scatter the quads and let some overlap: renderer 0 lies at
            // (0, 0) and renderer 2019 at (3, 7), well within a quad 12 wide.
            TransformOf(renderer)->SetLocalPosition(Vector3f(float((i * 37) % 900), float((i * 53) % 500), 0.0f));
        }
    }
    DrawDataImage Capture()
    {
        // Forces a full rebuild. Without it the second capture could read back what the first one
        // left.
        canvas->MarkDirty(UIInstructionDirty::List);
        Update();
        DrawDataImage image;
        const UIBatchData& data = canvas->BatchData();
        for (const UIDrawGroup& group : data.drawGroups) {
            image.groups.push_back(group.material);
            image.groups.push_back(group.batchCount);
        }
        // The buffers may be larger than their contents, so the length to read is summed from the
        // ranges.
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        for (int32_t b = 0; b < data.batchesUsed; ++b) {
            const DeviceDrawRange& range = data.drawBatches[uint32_t(b)].range;
            image.ranges.insert(image.ranges.end(), {range.firstIndexByte, range.indexCount, range.baseVertex,
                                                     range.vertexCount});
            vertexCount += range.vertexCount;
            indexCount += range.indexCount;
        }
        image.vertices = BufferContents<UIMeshVertex>(data.vertexBuffer, vertexCount);
        image.indices = BufferContents<uint16_t>(data.indexBuffer, indexCount);
        return image;
    }
};

TEST_F(UIGeometryJobsOnWorkersTest, TheChainOnWorkersGivesWhatOneThreadGives)
{
    BuildCanvas();
    // With a queue already there, the first capture would not be the single-threaded reference.
    ASSERT_EQ(JobQueue::Get(), nullptr);
    const DrawDataImage oneThread = Capture();
    // More than four numbers means at least two batches, so the order of batches is tested too.
    ASSERT_GT(oneThread.ranges.size(), 4u);
    JobQueue::CreateMain("canvas test", 3);
    const DrawDataImage workers = Capture();
    // The buffers are read back before the queue goes.
    DestroyMainJobQueue();
    EXPECT_EQ(workers.groups, oneThread.groups);
    EXPECT_EQ(workers.ranges, oneThread.ranges);
    EXPECT_EQ(workers.indices, oneThread.indices);
    // The sizes must agree first, as the comparison below reads that many bytes from both arrays.
    ASSERT_EQ(workers.vertices.size(), oneThread.vertices.size());
    EXPECT_EQ(std::memcmp(workers.vertices.data(), oneThread.vertices.data(), workers.vertices.size() * sizeof(UIMeshVertex)),
              0);
}

}  // namespace
