// The node builders of mesh renderers: the walk of a run (it stops at another kind, skips
// removals, renderers without a mesh and, in a shadow pass, non-casters), the batch word of
// each node, the worker's deferral of whatever needs the main thread (dirty or lost buffers,
// world data, a material not in memory) with the slot reused, and a lost device's buffers made
// again by the main thread's pass, after which the node draws as before.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/block_bump_buffer.h"
#include "core/threads/job_queue.h"
#include "graphics/shader.h"
#include "render/batched_node_draw.h"
#include "render/mesh_node_draw.h"
#include "render/pipeline/render_node_preparation.h"
#include "tests/render/renderers/mesh_renderer_test_support.h"

namespace {

// Builds nodes from a hand-made scene, either through the mesh renderers' builder on the calling
// thread or through preparation jobs followed by the main thread's finishing pass. Tests register
// renderers with See, which fills the scene list and the visible list that Input then exposes as
// raw pointers. The nodes land in one shared queue, where ids, batch words and draw records are
// read back. The recording device shows which calls were made and when. Tests that use jobs start
// the workers first, and TearDown stops them.
constexpr int32_t CreateVertexBufferSlot = 63;
constexpr int32_t UpdateBufferSlot = 64;
constexpr int32_t DeleteBufferSlot = 67;

class MeshRendererNodesTest : public MeshRendererTest {
protected:
    void TearDown() override
    {
        // The flag keeps tests that never started workers from destroying a queue that does not
        // exist. The workers go before the base fixture's own state does.
        if (workers)
            DestroyMainJobQueue();
        MeshRendererTest::TearDown();
    }

    // A renderer of its own entity whose mesh is uploaded and whose world data is current, as
    // a renderer drawn in the frame before stands.
    MeshRenderer* MakeCleanRenderer(Mesh* mesh)
    {
        MeshRenderer* renderer = MakeRenderer(mesh);
        mesh->UploadGpuBuffers();
        AABB box;
        // The box itself is thrown away. The call is made because computing it brings the node's
        // transform and bounds up to date, and a worker defers a renderer whose world data is
        // stale.
        renderer->GetNode().GetWorldAABB(box);
        return renderer;
    }

    // Adds the renderer to both lists, so the order of calls is the order of the walk. The entry
    // keeps a pointer to the renderer's node, so the renderer must outlive the preparation.
    void See(Renderer& renderer, uint8_t flags = 0)
    {
        RendererSceneEntry entry;
        entry.node = &renderer.GetNode();
        entry.flags = flags;
        entries.push_back(entry);
        // The size is read after the push, so the first renderer gets index 0.
        visible.push_back(int32_t(entries.size() - 1));
    }

    // Points the input at the two vectors without copying them. A later See may reallocate them,
    // so call this after the last See. The returned reference is to a member that the next call
    // overwrites.
    NodePreparationInput& Input()
    {
        input = NodePreparationInput{};
        input.sceneLists[0] = NodeSceneList{nullptr, entries.data(), int32_t(entries.size())};
        input.visibleLists[0] = NodeVisibleList{visible.data(), int32_t(visible.size()), int32_t(visible.size())};
        return input;
    }

    // The main thread's builder over the whole list as one chunk; the chunk as it ended.
    NodePreparationChunk& RunMainThreadBuilder(uint32_t flags)
    {
        const int32_t count = int32_t(visible.size());
        // One slot per visible entry is the most the walk can fill. The slots must exist before
        // the chunk takes the node array below, because the builder writes straight into it.
        queue.ReserveNodes(uint32_t(count));
        // Replacing the context frees the previous one, so a chunk returned by an earlier run is
        // no longer valid.
        context = std::make_unique<NodePreparationContext>();
        context->queue = &queue;
        context->input = &Input();
        context->flags = flags;
        // A new bump buffer for each run: once the queue has been cleared, an old one would still
        // point into blocks that were given back.
        bump.emplace(queue.GetBlockAllocator());
        NodePreparationChunk& chunk = context->chunks[0];
        chunk.nodes = queue.Nodes();
        chunk.outputEnd = count;
        chunk.bumpBuffer = &*bump;
        chunk.indices = visible.data();
        chunk.end = count;
        chunk.capacity = count;
        // Relies on the Input call above having refreshed the member.
        chunk.sceneList = input.sceneLists[0];
        chunk.context = context.get();
        MeshRenderer::CollectRenderNodes(chunk);
        return chunk;
    }

    // The first node drawn for a pass of positions: the device's record of the draw.
    RecordingGraphicsDevice::BufferDraw DrawNode()
    {
        // The checks here are EXPECTs because a fatal assertion cannot be used in a function that
        // returns a value.
        const RenderNode& node = queue.Node(0);
        EXPECT_EQ(node.draw, &DrawMeshNode);
        EXPECT_EQ(node.batchedDraw, &DrawMeshNodesBatched);
        EXPECT_EQ(node.cleanup, &MeshRenderData::ReleaseNode);
        ShaderPassBoundState bound;
        bound.channelMask = 1u << VertexChannel::Position;
        const size_t before = device->bufferDraws.size();
        node.draw(queue.Nodes(), 0, &bound, 0);
        EXPECT_EQ(device->bufferDraws.size(), before + 1);
        // A failed EXPECT does not stop the function, so the empty case needs its own answer:
        // back() on an empty vector is undefined.
        return device->bufferDraws.empty() ? RecordingGraphicsDevice::BufferDraw{} : device->bufferDraws.back();
    }

    void StartWorkers()
    {
        JobQueue::CreateMain("Test.MeshNodes", 2);
        workers = true;
    }

    std::vector<RendererSceneEntry> entries;
    std::vector<int32_t> visible;
    NodePreparationInput input;
    RenderNodeQueue queue;
    // Declared after the queue, so it is destroyed before the queue whose allocator it draws on.
    std::optional<BlockBumpBuffer> bump;
    std::unique_ptr<NodePreparationContext> context;
    bool workers = false;
};

TEST_F(MeshRendererNodesTest, TheWalkStopsAtAnotherKindAndSkipsWhatDrawsNothing)
{
    MeshRenderer* drawn = MakeRenderer(MakeTriangleMesh());
    MeshRenderer* removed = MakeRenderer(MakeTriangleMesh());
    MeshRenderer* meshless = MakeRenderer(nullptr);
    MeshRenderer* nonCaster = MakeRenderer(MakeTriangleMesh());
    nonCaster->SetShadowCastingMode(0);
    PolylineRenderer* other = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    MeshRenderer* afterOther = MakeRenderer(MakeTriangleMesh());
    See(*drawn);
    See(*removed, RendererSceneEntry::RemovalPending);
    See(*meshless);
    See(*nonCaster);
    See(*other);
    // This one could be drawn, so its absence from the nodes shows that the walk ended at the
    // polyline instead of skipping it.
    See(*afterOther);

    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<const MeshRenderer*> nodes;
    };
    const Case cases[] = {
        {"a camera pass", NodePreparationFlag::CameraRender, {drawn, nonCaster}},
        {"a shadow pass takes casters only", NodePreparationFlag::ShadowPass, {drawn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodePreparationChunk& chunk = RunMainThreadBuilder(c.flags);
        // Position counts entries consumed, skipped ones included: indices 0 to 3 are passed and
        // the polyline at 4 is left. The output index counts nodes written, two for the camera and
        // one for the shadow pass.
        EXPECT_EQ(chunk.position, 4) << "the run ends at the polyline";
        ASSERT_EQ(chunk.outputIndex, int32_t(c.nodes.size()));
        for (size_t index = 0; index < c.nodes.size(); ++index) {
            EXPECT_EQ(queue.Node(uint32_t(index)).ownerId, c.nodes[index]->GetInstanceId());
            EXPECT_NE(queue.Node(uint32_t(index)).meshDrawRecord, nullptr);
        }
        EXPECT_TRUE(chunk.deferred.Empty()) << "the main thread defers nothing";
        // Empties the queue so that the next case again writes from node 0.
        queue.Clear();
    }
}

TEST_F(MeshRendererNodesTest, TheBatchWordFollowsExternalPropertiesAndTheStaticBatch)
{
    struct Case {
        uint8_t externalProperties;
        uint16_t staticBatchCount;
        uint32_t word;
    };
    // Bit 0 is set without external properties and bit 1 without a static batch. Neither gives 3,
    // external properties alone leave 2, a static batch alone leaves 1, and both leave 0.
    const Case cases[] = {{0, 0, 3}, {1, 0, 2}, {0, 1, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        MeshRenderer* renderer = MakeRenderer(MakeTriangleMesh());
        renderer->SetMaterialCount(1);
        renderer->SetStaticBatchRange(0, c.staticBatchCount);
        renderer->externalPropertiesFlag = c.externalProperties;
        See(*renderer);
    }
    RunMainThreadBuilder(NodePreparationFlag::CameraRender);
    // No renderer is skipped, since each has a mesh, so node and case share an index.
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(queue.Node(uint32_t(index)).batchWord, cases[index].word);
    }
}

// The jobs run on workers: whatever a job defers is built by the main thread's pass, and only
// that pass calls the device.
TEST_F(MeshRendererNodesTest, AWorkerDefersWhatNeedsTheMainThreadAndNeverUploads)
{
    Mesh* clean = MakeTriangleMesh();
    MeshRenderer* ready = MakeCleanRenderer(clean);
    MeshRenderer* dirtyMesh = MakeRenderer(MakeTriangleMesh());
    // World data is marked current by hand, leaving the buffers that were never uploaded as this
    // renderer's reason to be deferred.
    dirtyMesh->GetNode().transformDirty = 0;
    dirtyMesh->GetNode().boundsDirty = 0;
    MeshRenderer* moved = MakeCleanRenderer(MakeTriangleMesh());
    moved->MarkTransformDirty();
    MeshRenderer* dirtyExtra = MakeCleanRenderer(MakeTriangleMesh());
    // The renderer's first mesh is uploaded but this second one is not, so the extra streams must
    // be checked as well.
    dirtyExtra->SetExtraStreamsMesh(MakeTriangleMesh(3.0f));
    MeshRenderer* unloadedMaterial = MakeCleanRenderer(MakeTriangleMesh());
    unloadedMaterial->SetMaterialCount(1);
    unloadedMaterial->SetMaterialRefAt(0x7FFF0000, 0);
    // The renderer with the missing material comes first on purpose: its slot 0 must pass to the
    // ready one behind it.
    for (MeshRenderer* renderer : {unloadedMaterial, ready, dirtyMesh, moved, dirtyExtra})
        See(*renderer);
    StartWorkers();

    // Taken after the set-up, whose own uploads already called the device.
    const size_t callsBefore = device->calls.size();
    NodePreparationContext* started = StartNodePreparation(queue, Input(), NodePreparationFlag::CameraRender);
    ASSERT_NE(started, nullptr);
    // Waits for the jobs but does not run the finishing pass, so what is read next is the jobs'
    // work alone.
    started->jobFence.Sync();
    EXPECT_EQ(device->calls.size(), callsBefore) << "a job called the device:\n" << device->Trace(callsBefore);
    int32_t deferred = 0;
    // Each job has its own deferred list, so the sum holds however the five renderers were split.
    for (int32_t job = 0; job < started->jobCount; ++job)
        deferred += int32_t(started->chunks[job].deferred.Size());
    EXPECT_EQ(deferred, 4);
    ASSERT_EQ(queue.GetPreparedCount(), 1);
    EXPECT_EQ(queue.Node(0).ownerId, ready->GetInstanceId()) << "the deferred renderer's slot went to the next";

    FinishNodePreparation(started);
    EXPECT_GT(device->CountOf(UpdateBufferSlot), 0u) << "the main thread uploaded";
    // One node from the jobs plus the four deferred ones.
    ASSERT_EQ(queue.GetPreparedCount(), 5);
    for (int32_t index = 0; index < 5; ++index)
        EXPECT_NE(queue.Node(uint32_t(index)).meshDrawRecord, nullptr);
    EXPECT_EQ(dirtyMesh->GetCachedMesh()->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), 0u);
    EXPECT_EQ(dirtyExtra->GetCachedExtraStreamsMesh()->GetFlags() & MeshFlag::VerticesDirty, 0u);
    EXPECT_EQ(moved->GetNode().transformDirty, 0);
}

TEST_F(MeshRendererNodesTest, BuffersLostWithTheDeviceAreMadeAgainByTheMainThreadPass)
{
    Mesh* mesh = MakeTriangleMesh();
    mesh->MarkDynamic();
    MeshRenderer* renderer = MakeCleanRenderer(mesh);
    See(*renderer);
    StartWorkers();
    ASSERT_TRUE(PrepareRenderNodes(Input(), NodePreparationFlag::CameraRender, queue));
    GraphicsBuffer* const before = mesh->GetGpuBuffers().streams[0].vertexBuffer;
    ASSERT_NE(before, nullptr);
    const MeshGpuBuffers* const drawnBefore = queue.Node(0).meshDrawRecord->gpuBuffers;
    // Read now, while the first preparation's record still stands; the second preparation builds
    // the node anew.
    const GraphicsBuffer* const drawnStream = drawnBefore->streams[0].vertexBuffer;
    EXPECT_EQ(drawnStream, before);
    const RecordingGraphicsDevice::BufferDraw drawnFirst = DrawNode();

    // The device reset: every buffer's contents are gone.
    before->lost = 1;
    mesh->GetGpuBuffers().indexBuffer->lost = 1;
    const size_t callsBefore = device->calls.size();
    ASSERT_FALSE(PrepareRenderNodes(Input(), NodePreparationFlag::CameraRender, queue)) << "the same one node";
    const std::string trace = device->Trace(callsBefore);
    EXPECT_EQ(device->CountOf(DeleteBufferSlot), 1u) << trace;
    // The count covers the whole test: one buffer from the upload in MakeCleanRenderer and one
    // replacing the lost buffer.
    EXPECT_EQ(device->CountOf(CreateVertexBufferSlot), 2u) << trace;
    // From here on the buffers are read through the mesh. The pointer saved earlier is left alone,
    // since the pass deleted a buffer.
    const MeshGpuBuffers& now = mesh->GetGpuBuffers();
    ASSERT_NE(now.streams[0].vertexBuffer, nullptr);
    EXPECT_EQ(now.streams[0].vertexBuffer->lost, 0);
    EXPECT_EQ(now.indexBuffer->lost, 0);
    // The rebuilt node must lead to the replacement, or the draw would use the lost buffer.
    EXPECT_EQ(queue.Node(0).meshDrawRecord->gpuBuffers->streams[0].vertexBuffer, now.streams[0].vertexBuffer);
    EXPECT_EQ(mesh->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), 0u);

    const RecordingGraphicsDevice::BufferDraw drawnAgain = DrawNode();
    ASSERT_EQ(drawnAgain.streams.size(), drawnFirst.streams.size());
    EXPECT_EQ(drawnAgain.streams[0].buffer, now.streams[0].vertexBuffer);
    EXPECT_EQ(drawnAgain.streams[0].stride, drawnFirst.streams[0].stride);
    ASSERT_EQ(drawnAgain.ranges.size(), 1u);
    ASSERT_EQ(drawnFirst.ranges.size(), 1u);
    // Compares the whole range byte for byte, so the draw covers the same part of the mesh
    // although its buffer is new.
    EXPECT_EQ(std::memcmp(&drawnAgain.ranges[0], &drawnFirst.ranges[0], sizeof(DeviceDrawRange)), 0);
    EXPECT_EQ(drawnAgain.declaration, drawnFirst.declaration);
    EXPECT_EQ(drawnAgain.instanceCount, 1);
}

}  // namespace
