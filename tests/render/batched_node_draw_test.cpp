// Batched drawing of node runs on the recording device: which nodes go into a dynamic batch and
// what its chunk holds (transformed vertices, quads as triangles, joined strips, generated
// channels), where a dynamic run stops, static batch ranges and their index limit, single nodes
// through their own callback, and the references a batch keeps and gives back.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "render/batched_node_draw.h"
#include "render/dynamic_batch_jobs.h"

namespace {

// Channel masks carry one bit per channel number, so a layout is the OR of its channels and can be
// compared directly with the device's neededChannels.
constexpr uint32_t PositionMask = 1u << VertexChannel::Position;
constexpr uint32_t NormalMask = 1u << VertexChannel::Normal;
constexpr uint32_t TexCoordMask = 1u << VertexChannel::TexCoord0;

// Vertex i of a fixture mesh: position (i, 10 i, 0), texture coordinates (i, -i).
struct FixtureVertex {
    // The order matters: the position fills the first 12 bytes and the texture coordinates the
    // next 8, so MakeMesh gets either vertex layout by copying a 12 or 20 byte prefix.
    float position[3];
    float uv[2];
};

struct DrawnItem {
    uint32_t nodeIndex;
    uint32_t subMesh;
};
// Kept at namespace scope because the node callback is a plain function pointer with no access to
// the fixture. SetUp empties it, so a test sees its own entries only.
std::vector<DrawnItem> drawnAlone;

// Stands in for a node's own draw. An entry here means the node went through its callback, while
// batched draws show up in the device's draws or bufferDraws.
void RecordDrawnAlone(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t subMesh)
{
    drawnAlone.push_back({nodeIndex, subMesh});
}

class BatchedNodeDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        drawnAlone.clear();
        pass.channelMask = PositionMask;
    }
    // Order matters: the records are released before the meshes they were initialised from are
    // destroyed, and both go while the recording device is still the thread's device.
    void TearDown() override
    {
        for (MeshRenderData& record : records)
            record.Release();
        meshes.clear();
        DestroyVertexFormatCache();
        // The caps are shared by the whole process, so a channel requirement set in one test would
        // otherwise carry over into the next.
        GetGraphicsCaps().requiredChannels = 0;
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    // An uploaded mesh of vertexCount fixture vertices (with texture coordinates when asked)
    // and one submesh per index list, keeping its CPU copy.
    Mesh& MakeMesh(uint32_t vertexCount, std::initializer_list<std::pair<int32_t, std::vector<uint16_t>>> subMeshes,
                   bool withTexCoords = false)
    {
        // Each mesh is held by its own pointer, so the returned reference and the address used as
        // a node's meshKey stay valid when the vector grows.
        meshes.push_back(std::make_unique<Mesh>(Label68, CreateMode::Normal));
        Mesh& mesh = *meshes.back();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        // Offset 12 is right behind the three position floats, matching FixtureVertex.
        if (withTexCoords)
            layout[VertexChannel::TexCoord0] = {0, 12, VertexChannelFormat::Float32, 2};
        std::vector<uint8_t> data;
        const uint32_t stride = withTexCoords ? 20 : 12;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            // The whole vertex is built each time, but only its first stride bytes are stored.
            // Without texture coordinates vertex 2 gives just (2, 20, 0).
            const FixtureVertex vertex{{float(i), 10.0f * float(i), 0}, {float(i), -float(i)}};
            const auto* bytes = reinterpret_cast<const uint8_t*>(&vertex);
            data.insert(data.end(), bytes, bytes + stride);
        }
        EXPECT_TRUE(mesh.SetVertexData(layout, data.data(), vertexCount));
        for (const auto& [topology, indices] : subMeshes)
            EXPECT_TRUE(mesh.AddSubMesh(topology, indices.data(), uint32_t(indices.size())));
        mesh.SetKeepsCpuVertices(true);
        mesh.UploadGpuBuffers();
        return mesh;
    }

    // A plain mesh node drawing the mesh, moved by (x, 0, 0).
    uint32_t AddNode(Mesh& mesh, float x = 0.0f, int32_t transformType = 0, uint32_t staticBatch = 0)
    {
        // A deque does not move its elements when it grows at the end, so the record pointers
        // stored in earlier nodes stay good.
        records.emplace_back();
        records.back().Init(mesh, nullptr, int32_t(records.size()));
        RenderNode node;
        node.worldMatrix.SetTranslate(Vector3f(x, 0, 0));
        // The first kind past the non-mesh ones, so the node counts as drawing a mesh.
        node.rendererKind = RenderNodeKind::LastNonMeshKind + 1;
        node.transformType = transformType;
        node.staticBatch.submeshCount = uint16_t(staticBatch);
        node.meshKey = reinterpret_cast<uintptr_t>(&mesh);
        node.meshDrawRecord = &records.back();
        node.draw = &RecordDrawnAlone;
        nodes.push_back(node);
        return uint32_t(nodes.size() - 1);
    }

    // The run only points at the items, so they are taken by value and live until the call
    // returns. nodes.data() is likewise read here, after all nodes have been added.
    void DrawRun(std::vector<RenderNodeRunItem> items, bool allowDynamic = true)
    {
        RenderNodeRun run;
        run.items = items.data();
        run.itemCount = uint32_t(items.size());
        run.allowDynamicBatching = allowDynamic ? 1 : 0;
        DrawMeshNodesBatched(nodes.data(), run, pass);
    }

    // Reads count floats from the start of a chunk vertex, using the stride the draw recorded.
    // With a stride of 20, vertex 5 starts at byte 100.
    static std::vector<float> Floats(const RecordingGraphicsDevice::Draw& draw, uint32_t vertex, uint32_t count)
    {
        std::vector<float> values(count);
        std::memcpy(values.data(), draw.bytes.data() + size_t(vertex) * draw.stride, count * sizeof(float));
        return values;
    }

    RecordingGraphicsDevice* device = nullptr;
    InstancedPassState pass;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::deque<MeshRenderData> records;
    std::vector<RenderNode> nodes;
};

TEST_F(BatchedNodeDraw, OneBatchableNodeIsDrawnThroughItsOwnCallback)
{
    Mesh& mesh = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    AddNode(mesh, 4.0f);
    // The mesh has one submesh, yet 5 is asked for: the recorder never looks it up, so the check
    // shows that the item's number reaches the callback unchanged.
    DrawRun({{0, 5}});
    ASSERT_EQ(drawnAlone.size(), 1u);
    EXPECT_EQ(drawnAlone[0].subMesh, 5u);
    EXPECT_TRUE(device->draws.empty());
    // The matrix is printed column by column, so the x translation of 4 is the thirteenth number.
    EXPECT_NE(device->Trace().find("SetWorldMatrixWithType([1 0 0 0 0 1 0 0 0 0 1 0 4 0 0 1], 0)"),
              std::string::npos);
}

TEST_F(BatchedNodeDraw, DynamicBatchTransformsEveryMeshIntoOneChunk)
{
    pass.channelMask = PositionMask | TexCoordMask;
    // Vertex 0 is left unused on purpose. Only the span 1..3 is copied, so each mesh adds three
    // vertices to the chunk, not four.
    Mesh& mesh = MakeMesh(4, {{GeometryTopology::Triangles, {1, 2, 3}}}, true);
    for (float x : {0.0f, 100.0f, 200.0f})
        AddNode(mesh, x);
    device->FrameHook();  // the upload's block reference goes back
    // Baselines are taken after the upload's own reference is gone, so the later differences count
    // only what the batch does.
    const int32_t heldBefore = mesh.GetSharedData().RefCount();
    const size_t releasesBefore = device->CountOf(79);
    DrawRun({{0, 0}, {1, 0}, {2, 0}});

    EXPECT_TRUE(drawnAlone.empty());
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    EXPECT_EQ(draw.topology, GeometryTopology::Triangles);
    EXPECT_EQ(draw.stride, 20u);  // position and the copied texture coordinates
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].indexCount, 9u);
    // Indices are rebased twice: the submesh's first vertex 1 becomes 0, then the vertices already
    // in the chunk are added, giving 0, 3 and 6 as the starts of the three meshes.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Each mesh's submesh spans vertices 1..3, moved by its node.
    EXPECT_EQ(Floats(draw, 0, 5), (std::vector<float>{1, 10, 0, 1, -1}));
    // Chunk vertex 5 is the last of the second mesh: source vertex 3 at (3, 30, 0) moved by 100 in
    // x. The texture coordinates are copied untransformed.
    EXPECT_EQ(Floats(draw, 5, 5), (std::vector<float>{103, 30, 0, 3, -3}));
    // The batch state brackets the draw, and every kept mesh data went back through the device.
    const std::string trace = device->Trace();
    EXPECT_LT(trace.find("SetBatchDrawState(2)"), trace.find("SetBatchDrawState(0)"));
    EXPECT_EQ(device->CountOf(79) - releasesBefore, 3u);
    // One reference is kept per node, not per mesh: three nodes sharing one mesh add three.
    EXPECT_EQ(mesh.GetSharedData().RefCount(), heldBefore + 3);  // the device holds them for the frame
    device->FrameHook();
    EXPECT_EQ(mesh.GetSharedData().RefCount(), heldBefore);
}

TEST_F(BatchedNodeDraw, QuadsAndStripsAreRewrittenForTheChunk)
{
    struct Case {
        int32_t topology;
        std::vector<uint16_t> first, second;
        std::vector<uint16_t> expected;
        int32_t chunkTopology;
    };
    const Case cases[] = {
        // Quads become two triangles each, rebased on the second mesh's vertices.
        {GeometryTopology::Quads, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
         GeometryTopology::Triangles},
        // An odd strip repeats its last index; the next is joined by two degenerate indices.
        {GeometryTopology::TriangleStrip, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 2, 2, 3, 3, 4, 5, 6},
         GeometryTopology::TriangleStrip},
    };
    for (const Case& c : cases) {
        // Node indices start again at 0 and the draw count at 0 for each case. The older records
        // and meshes stay alive until TearDown.
        nodes.clear();
        device->draws.clear();
        Mesh& first = MakeMesh(4, {{c.topology, c.first}});
        Mesh& second = MakeMesh(4, {{c.topology, c.second}});
        AddNode(first);
        AddNode(second, 1.0f);
        DrawRun({{0, 0}, {1, 0}});
        ASSERT_EQ(device->draws.size(), 1u) << c.topology;
        EXPECT_EQ(device->draws[0].topology, c.chunkTopology);
        EXPECT_EQ(device->draws[0].indices, c.expected) << c.topology;
    }
}

// The seven nodes split into a batch of 0 and 1, node 2 alone, a batch of 3 and 4, the static node
// 5, and node 6, which has no neighbour left to batch with.
TEST_F(BatchedNodeDraw, DynamicRunStopsBeforeMirroredAndStaticBatchNodes)
{
    Mesh& mesh = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    AddNode(mesh);
    AddNode(mesh);
    AddNode(mesh, 0.0f, 4);  // mirrored
    AddNode(mesh);
    AddNode(mesh);
    AddNode(mesh, 0.0f, 0, 1);  // of a static batch
    AddNode(mesh);
    DrawRun({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
    ASSERT_EQ(device->draws.size(), 2u);
    // Two triangles of three indices each, so neither batch took in a node from beyond its stop.
    EXPECT_EQ(device->draws[0].indices.size(), 6u);
    EXPECT_EQ(device->draws[1].indices.size(), 6u);
    // The mirrored node and the last one draw alone; the static node draws its ranges.
    ASSERT_EQ(drawnAlone.size(), 2u);
    EXPECT_EQ(drawnAlone[0].nodeIndex, 2u);
    EXPECT_EQ(drawnAlone[1].nodeIndex, 6u);
    EXPECT_EQ(device->bufferDraws.size(), 1u);

    // Without dynamic batching, or for a mesh without its CPU copy, every node draws alone.
    drawnAlone.clear();
    DrawRun({{0, 0}, {1, 0}}, false);
    EXPECT_EQ(drawnAlone.size(), 2u);
    Mesh& gpuOnly = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    // Switched off after the upload, so the mesh still has its GPU buffers and lacks only what a
    // dynamic batch reads.
    gpuOnly.SetKeepsCpuVertices(false);
    AddNode(gpuOnly);
    AddNode(gpuOnly);
    drawnAlone.clear();
    // Seven nodes were added before, so the two new ones are 7 and 8.
    DrawRun({{7, 0}, {8, 0}});
    EXPECT_EQ(drawnAlone.size(), 2u);
    // Still the two chunks of the first run: neither later run added one.
    EXPECT_EQ(device->draws.size(), 2u);
}

TEST_F(BatchedNodeDraw, MissingChannelsTheDeviceNeedsAreGenerated)
{
    // The mesh holds positions only, so the normal is both asked for by the pass and required by
    // the device without being in the source.
    GetGraphicsCaps().requiredChannels = NormalMask;
    pass.channelMask = PositionMask | NormalMask;
    Mesh& mesh = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    AddNode(mesh);
    AddNode(mesh);
    DrawRun({{0, 0}, {1, 0}});
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    // 12 bytes of position and 12 of generated normal.
    EXPECT_EQ(draw.stride, 24u);
    EXPECT_EQ(draw.neededChannels, PositionMask | NormalMask);
    // Chunk vertex 4 is source vertex 1 of the second mesh. The generated normal is (0, 0, 1).
    EXPECT_EQ(Floats(draw, 4, 6), (std::vector<float>{1, 10, 0, 0, 0, 1}));
}

TEST_F(BatchedNodeDraw, StaticBatchMergesContiguousListRanges)
{
    // With 16-bit indices the four submeshes start at bytes 0, 6, 12 and 20 and end at 28, where
    // the triangle lists made from the quads begin.
    Mesh& mesh = MakeMesh(6, {{GeometryTopology::Triangles, {0, 1, 2}},
                              {GeometryTopology::Triangles, {2, 3, 4}},
                              {GeometryTopology::Quads, {1, 4, 5, 2}},
                              {GeometryTopology::Quads, {0, 1, 2, 3}}});
    for (int i = 0; i < 4; ++i)
        AddNode(mesh, 3.0f, 0, 4);
    // A type other than 0 on the first node shows that the batch sends its matrix with type 0,
    // whatever the node says.
    nodes[0].transformType = 2;
    // The two lists become one range over vertices 0..4, drawn with the first node's matrix.
    DrawRun({{0, 0}, {1, 1}});
    ASSERT_EQ(device->bufferDraws.size(), 1u);
    const RecordingGraphicsDevice::BufferDraw& lists = device->bufferDraws[0];
    EXPECT_EQ(lists.indexBuffer, mesh.GetGpuBuffers().indexBuffer);
    EXPECT_EQ(lists.instanceCount, 1);
    ASSERT_EQ(lists.ranges.size(), 1u);
    EXPECT_EQ(lists.ranges[0].topology, GeometryTopology::Triangles);
    EXPECT_EQ(lists.ranges[0].firstIndexByte, 0u);
    EXPECT_EQ(lists.ranges[0].indexCount, 6u);
    EXPECT_EQ(lists.ranges[0].firstVertex, 0u);
    // The ranges cover vertices 0..2 and 2..4. Their union is 0..4, so the shared vertex 2 is
    // counted once.
    EXPECT_EQ(lists.ranges[0].vertexCount, 5u);
    const std::string trace = device->Trace();
    EXPECT_LT(trace.find("SetBatchDrawState(1)"), trace.find("SetBatchDrawState(0)"));
    EXPECT_NE(trace.find("SetWorldMatrixWithType([1 0 0 0 0 1 0 0 0 0 1 0 3 0 0 1], 0)"), std::string::npos);

    // Quads the device cannot draw take their triangle lists, which are never merged.
    DrawRun({{2, 2}, {3, 3}});
    ASSERT_EQ(device->bufferDraws.size(), 2u);
    const std::vector<DeviceDrawRange>& quads = device->bufferDraws[1].ranges;
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].topology, GeometryTopology::Triangles);
    EXPECT_EQ(quads[0].firstIndexByte, 28u);
    EXPECT_EQ(quads[0].indexCount, 6u);
    // The first quad's list holds 6 indices of 2 bytes, so the second starts at 28 + 12 = 40. The
    // two stay separate although they are adjacent.
    EXPECT_EQ(quads[1].firstIndexByte, 40u);

    // A device that draws quads as they are merges them like lists.
    device->answers.feature4 = true;
    DrawRun({{2, 2}, {3, 3}});
    ASSERT_EQ(device->bufferDraws.size(), 3u);
    ASSERT_EQ(device->bufferDraws[2].ranges.size(), 1u);
    EXPECT_EQ(device->bufferDraws[2].ranges[0].topology, GeometryTopology::Quads);
    // The two quads' original indices lie next to each other at bytes 12..27, so they join into
    // one range of 4 + 4.
    EXPECT_EQ(device->bufferDraws[2].ranges[0].indexCount, 8u);
}

TEST_F(BatchedNodeDraw, StaticRunStaysWithinTheBatchIndexLimit)
{
    // All indices are 0 and the mesh has one vertex, so only the index count can end the run. Two
    // submeshes make 60000 and still fit; a third would make 90000 and starts a new draw.
    const std::vector<uint16_t> big(30000, 0);
    Mesh& mesh = MakeMesh(1, {{GeometryTopology::Triangles, big}, {GeometryTopology::Triangles, big},
                              {GeometryTopology::Triangles, big}});
    for (int i = 0; i < 3; ++i)
        AddNode(mesh, 0.0f, 0, 3);
    DrawRun({{0, 0}, {1, 1}, {2, 2}});
    ASSERT_EQ(device->bufferDraws.size(), 2u);
    EXPECT_EQ(device->bufferDraws[0].ranges[0].indexCount, 60000u);
    EXPECT_EQ(device->bufferDraws[1].ranges[0].indexCount, 30000u);
}

TEST_F(BatchedNodeDraw, RunsPastOneSubmissionDrawOneChunkEach)
{
    // 88 records of 64 meshes fill a submission (no job workers: the budget is 32000 vertices).
    Mesh& mesh = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    // 88 * 64 + 1 = 5633 nodes. The first 5632 use 16896 vertices, well under the vertex budget,
    // so the record count is what fills the submission.
    const uint32_t count = DynamicBatchMaxRecords * DynamicBatchMaxMeshesPerRecord + 1;
    std::vector<RenderNodeRunItem> items;
    for (uint32_t i = 0; i < count; ++i)
        items.push_back({AddNode(mesh, float(i)), 0});
    const size_t releasesBefore = device->CountOf(79);
    DrawRun(items);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[0].ranges[0].indexCount, 3 * (count - 1));
    // The one node left over is still drawn as a chunk, not through its callback, because it
    // belongs to a dynamic run already under way.
    EXPECT_EQ(device->draws[1].ranges[0].indexCount, 3u);
    EXPECT_EQ(device->draws[1].indices, (std::vector<uint16_t>{0, 1, 2}));
    // Node 5632 is moved by 5632 and its vertex 1 lies at x = 1, giving 5633.
    EXPECT_EQ(Floats(device->draws[1], 1, 3), (std::vector<float>{float(count - 1) + 1, 10, 0}));
    // One job run per submission, with one job per record in the first.
    ASSERT_EQ(device->jobRuns.size(), 2u);
    EXPECT_EQ(device->jobRuns[0].jobCount, int32_t(DynamicBatchMaxRecords));
    EXPECT_EQ(device->CountOf(79) - releasesBefore, size_t(count));
}

TEST_F(BatchedNodeDraw, InstancedRunsDrawFromTheMeshDrawRecords)
{
    Mesh& mesh = MakeMesh(4, {{GeometryTopology::Triangles, {0, 1, 2}}, {GeometryTopology::Quads, {0, 1, 2, 3}}});
    AddNode(mesh);
    AddNode(mesh, 2.0f);
    InstancingBatch batch;
    batch.maxInstances = 8;
    batch.needsWorldMatrices = 1;
    RenderNodeRunItem items[2] = {{0, 1}, {1, 1}};
    // The run is built by hand because DrawRun sets no instancing batch.
    RenderNodeRun run;
    run.items = items;
    run.itemCount = 2;
    run.instancing = &batch;
    DrawMeshNodesBatched(nodes.data(), run, pass);
    ASSERT_EQ(device->bufferDraws.size(), 1u);
    const RecordingGraphicsDevice::BufferDraw& draw = device->bufferDraws[0];
    // Both nodes fit under the limit of 8 instances, so they share a single draw.
    EXPECT_EQ(draw.instanceCount, 2);
    EXPECT_EQ(draw.indexBuffer, mesh.GetGpuBuffers().indexBuffer);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].topology, GeometryTopology::Triangles);  // the quad's triangle list
    EXPECT_EQ(draw.ranges[0].indexCount, 6u);
    EXPECT_TRUE(drawnAlone.empty());
}

TEST_F(BatchedNodeDraw, ItemsWithoutMeshDataAreSkipped)
{
    Mesh& mesh = MakeMesh(3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    AddNode(mesh);
    AddNode(mesh);
    // Each of the two later nodes fails a different condition: node 1 has no draw record and node
    // 2 is of a non-mesh kind. Neither reaches even its callback, so node 0 is left single and
    // draws alone.
    nodes[1].meshDrawRecord = nullptr;
    AddNode(mesh);
    nodes[2].rendererKind = 3;  // a kind that draws no mesh
    DrawRun({{0, 0}, {1, 0}, {2, 0}});
    ASSERT_EQ(drawnAlone.size(), 1u);
    EXPECT_EQ(drawnAlone[0].nodeIndex, 0u);
    EXPECT_TRUE(device->draws.empty());
}

TEST(ChannelFormatsMatch, ComparesTheCopiedChannelsOnly)
{
    // Needs no device. The reference that Create returns belongs to the test and is given back at
    // the end.
    SharedMeshData* data = SharedMeshData::Create();
    ChannelInfo first[VertexChannel::Count] = {};
    first[VertexChannel::Color] = {0, 12, VertexChannelFormat::UNorm8, 4};
    first[VertexChannel::TexCoord0] = {0, 16, VertexChannelFormat::Float32, 2};
    std::memcpy(data->vertexData.channels.Data(), first, sizeof(first));
    data->vertexData.channels[VertexChannel::TexCoord0].offset = 40;  // offsets do not count
    // The normal differs from the empty one in the other layout, yet the next check passes with
    // every mask bit set: normals are not among the compared channels.
    data->vertexData.channels[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float16, 4};
    EXPECT_TRUE(ChannelFormatsMatch(0xFF, *data, first));
    data->vertexData.channels[VertexChannel::TexCoord0].format = VertexChannelFormat::Float16;
    // Mask 0x08 selects the texture channel whose format was just changed. 0x07 leaves it out, so
    // the same data matches again.
    EXPECT_FALSE(ChannelFormatsMatch(0x08, *data, first));
    EXPECT_TRUE(ChannelFormatsMatch(0x07, *data, first));
    data->Release();
}

TEST(ExpandTextureChannelMask, FillsTheTextureChannelsBetweenTheLowestAndHighest)
{
    // In 0x45 bits 2 and 6 are the ends, so bits 3 to 5 are filled, giving 0x7D; in 0x29 only bit
    // 4 lies between 3 and 5, giving 0x39. Bits 0 and 1 never open a span, so 0x83 and 0x21 stay
    // as they are.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x01, 0x01}, {0x83, 0x83}, {0x45, 0x7D}, {0x09, 0x09}, {0x21, 0x21}, {0x29, 0x39},
    };
    for (const auto& [mask, expanded] : cases)
        EXPECT_EQ(ExpandTextureChannelMask(mask), expanded) << mask;
}

}  // namespace
