// Canvas draw nodes: where a node is queued and how it is placed, what it holds of the canvas's
// buffers and sheets (also after the node is gone while its frame node still draws), and what its
// frame node draws on the recording device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/ref_counted_object.h"
#include "graphics/shader.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/property_sheet.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/lighting/canvas_draw_node.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/render_node.h"
#include "tests/render/command_buffer_fixture.h"

namespace {

// Checks canvas draw nodes mostly by counting references: the fixture owns one reference to each
// buffer holder and property sheet, so any count above one belongs to a node or to the frame node
// built from it. One test follows nodes into a camera's or the scene's list and out again. The
// other takes a node's draw entries through a render node queue to the recording device's log,
// after the node itself has left its list.
class TestBufferHolder : public RefCountedObject {
public:
    explicit TestBufferHolder(MemoryLabel label) : RefCountedObject(label) {}
};

// Every count in the tests starts from the single reference taken in SetUp, and a test that runs
// to its end leaves the counts there again.
class CanvasDrawNodeTest : public CommandBufferTest {
protected:
    void SetUp() override
    {
        CommandBufferTest::SetUp();
        vertexHolder = CreateRefCounted<TestBufferHolder>(Label16);
        indexHolder = CreateRefCounted<TestBufferHolder>(Label16);
        // The loop variable is a reference to the pointer, so the new sheet lands in the array and
        // not in a copy.
        for (PropertySheet*& sheet : sheets)
            sheet = PropertySheet::Construct(Label20);
    }
    void TearDown() override
    {
        // A failed ASSERT can leave nodes in the lists, and they hold the holders and sheets. The
        // lists are emptied first so that the fixture's releases below drop the last references.
        GetCameraRegistry()->ClearOneFrameRenderers();
        for (PropertySheet* sheet : sheets)
            sheet->Release();
        vertexHolder->Release();
        indexHolder->Release();
        CommandBufferTest::TearDown();
    }

    // Buffers the recording device only passes on: any distinct addresses do.
    CanvasDrawNodeSetup Setup(Camera* camera)
    {
        CanvasDrawNodeSetup setup;
        // The holder is the object whose references are counted; the buffer pointer beside it is
        // what the draw passes to the device.
        setup.vertexBuffer = {vertexHolder, reinterpret_cast<GraphicsBuffer*>(&vertexStorage)};
        setup.indexBuffer = {indexHolder, reinterpret_cast<GraphicsBuffer*>(&indexStorage)};
        setup.vertexLayout = Layout();
        // Must agree with Layout(): 12 bytes of position and 8 of texture coordinates.
        setup.vertexStride = 20;
        setup.localToWorld.SetTranslate(Vector3f(0, 0, 5));
        setup.drawOrder = 7;
        setup.localBounds = AABB(Vector3f(1, 2, 0), Vector3f(1, 1, 0));
        setup.material = material->GetInstanceId();
        setup.layer = 5;
        setup.camera = camera;
        return setup;
    }
    static DeviceDrawRange Range(uint32_t firstIndexByte, uint32_t baseVertex)
    {
        DeviceDrawRange range;
        range.firstIndexByte = firstIndexByte;
        range.indexCount = 6;
        range.baseVertex = baseVertex;
        range.vertexCount = 4;
        return range;
    }
    // The cast is unchecked, so the entry at this index must be known to be a canvas node.
    static CanvasDrawNode& Listed(const OneFrameRendererList& list, uint32_t index)
    {
        return static_cast<CanvasDrawNode&>(list.GetEntries()[index].node->GetRenderer());
    }
    // Positions and two texture coordinates, 20 bytes a vertex.
    static VertexFormat* Layout()
    {
        // Zeroed first, so every channel not set below has no components.
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::TexCoord0] = {0, 12, VertexChannelFormat::Float32, 2};
        return GetVertexFormatCache().GetFormat(layout);
    }

    TestBufferHolder* vertexHolder = nullptr;
    TestBufferHolder* indexHolder = nullptr;
    PropertySheet* sheets[2] = {};
    // Only the addresses of these two are used. They differ, so a vertex buffer passed in place of
    // an index buffer shows up in the log.
    uint64_t vertexStorage = 0;
    uint64_t indexStorage = 0;
};

TEST_F(CanvasDrawNodeTest, ANodeJoinsItsCamerasListOrTheScenesPlacedByItsMatrixAndOnAValidLayer)
{
    Camera* camera = MakeCamera();
    CanvasDrawNode* own = CreateCanvasDrawNode(Setup(camera));
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(camera->GetOneFrameRenderers().Count(), 1u);
    EXPECT_EQ(&Listed(camera->GetOneFrameRenderers(), 0), own);
    EXPECT_EQ(camera->GetOneFrameRenderers().GetEntries()[0].layer, 5);
    // The local centre (1, 2, 0) moved by the matrix's (0, 0, 5).
    EXPECT_EQ(camera->GetOneFrameRenderers().GetBounds()[0].center, Vector3f(1, 2, 5));
    EXPECT_EQ(own->GetNode().GetKind(), RendererFlags::FirstStandaloneKind);
    EXPECT_EQ(own->GetMemoryLabel(), Label72);
    EXPECT_EQ(own->GetMaterialRefAt(0).instanceId, material->GetInstanceId());
    EXPECT_EQ(own->GetShadowCastingMode(), 0u);
    EXPECT_EQ(own->GetDrawOrder(), 7);
    // One reference is the fixture's, the other the node's.
    EXPECT_EQ(vertexHolder->RefCount(), 2);
    EXPECT_EQ(indexHolder->RefCount(), 2);

    // Without a camera the scene's list, which every camera culls; layers outside 0 to 31 are 0.
    for (int32_t layer : {32, -1}) {
        CanvasDrawNodeSetup setup = Setup(nullptr);
        // 32 and -1 are the first values past either end of the valid range.
        setup.layer = layer;
        ASSERT_NE(CreateCanvasDrawNode(setup), nullptr);
    }
    const OneFrameRendererList& scene = RendererScene::Get()->GetOneFrameRenderers();
    ASSERT_EQ(scene.Count(), 2u);
    EXPECT_EQ(scene.GetEntries()[0].layer, 0);
    EXPECT_EQ(scene.GetEntries()[1].layer, 0);
    // The fixture, the camera's node and the two scene nodes.
    EXPECT_EQ(vertexHolder->RefCount(), 4);

    // The camera's render empties its list; the frame's end the scene's; each node lets go.
    camera->ClearRendererList(0);
    // Only the camera's node has gone; the scene's two stay until the registry clears them.
    EXPECT_EQ(vertexHolder->RefCount(), 3);
    GetCameraRegistry()->ClearOneFrameRenderers();
    EXPECT_EQ(vertexHolder->RefCount(), 1);
    EXPECT_EQ(indexHolder->RefCount(), 1);
}

TEST_F(CanvasDrawNodeTest, TheFrameNodeDrawsEveryEntryWithItsSheetAndHoldsWhatItDrawsPastTheNode)
{
    CanvasDrawNode* node = CreateCanvasDrawNode(Setup(nullptr));
    ASSERT_NE(node, nullptr);
    {
        // A node without entries builds no frame node.
        RenderNodeQueue empty;
        EXPECT_EQ(node->AppendRenderNode(empty), -1);
        EXPECT_EQ(empty.NodeCount(), 0u);
    }
    ASSERT_TRUE(node->AppendDrawEntry(Range(0, 0), sheets[0]));
    // Starts where the first range ends: six 16-bit indices take 12 bytes, and four vertices
    // precede it.
    ASSERT_TRUE(node->AppendDrawEntry(Range(12, 4), sheets[1]));
    // Set before the frame node is built, which carries the key from then on.
    node->SetSortKey(0x80008005u);
    EXPECT_EQ(sheets[0]->GetRefCount(), 2);

    RenderNodeQueue queue;
    const int32_t index = node->AppendRenderNode(queue);
    ASSERT_GE(index, 0);
    const RenderNode& built = queue.Node(uint32_t(index));
    EXPECT_EQ(built.sortKey, 0x80008005u);
    EXPECT_EQ(built.draw, &CanvasDrawNode::Draw);
    EXPECT_EQ(built.materialCount, 1u);
    // The fixture, the node's entry and the frame node each hold one.
    EXPECT_EQ(sheets[1]->GetRefCount(), 3);
    EXPECT_EQ(vertexHolder->RefCount(), 3);

    // The list lets the node go before the queue draws: the frame node still holds both.
    GetCameraRegistry()->ClearOneFrameRenderers();
    // The node's share is gone, so node must not be used from here on; the fixture and the frame
    // node remain.
    EXPECT_EQ(sheets[1]->GetRefCount(), 2);
    EXPECT_EQ(vertexHolder->RefCount(), 2);

    ShaderPassBoundState pass;
    // The pass reads the same two channels that Layout() fills, both from stream 0, hence the
    // single stream expected per draw.
    pass.channelMask = (1u << VertexChannel::Position) | (1u << VertexChannel::TexCoord0);
    // Calls logged before the draw are skipped by starting at this index.
    const size_t from = device->calls.size();
    device->bufferDraws.clear();
    CanvasDrawNode::Draw(queue.Nodes(), uint32_t(index), &pass, 0);
    std::vector<std::string> order;
    for (size_t call = from; call < device->calls.size(); ++call) {
        const std::string name = device->calls[call].name;
        if (name == "ApplyPropertySheet" || name == "DrawBuffers")
            order.push_back(name);
    }
    const std::vector<std::string> expected = {"ApplyPropertySheet", "DrawBuffers", "ApplyPropertySheet", "DrawBuffers"};
    // Each sheet has to be applied just before its own draw; other device calls in between are
    // filtered out and do not matter.
    EXPECT_EQ(order, expected);
    ASSERT_EQ(device->bufferDraws.size(), 2u);
    for (uint32_t draw = 0; draw < 2; ++draw) {
        const RecordingGraphicsDevice::BufferDraw& logged = device->bufferDraws[draw];
        EXPECT_EQ(logged.indexBuffer, reinterpret_cast<GraphicsBuffer*>(&indexStorage));
        ASSERT_EQ(logged.streams.size(), 1u);
        EXPECT_EQ(logged.streams[0].buffer, reinterpret_cast<GraphicsBuffer*>(&vertexStorage));
        EXPECT_EQ(logged.streams[0].stride, 20u);
        // The entries stay separate draws of one range each, since their sheets differ.
        ASSERT_EQ(logged.ranges.size(), 1u);
        // Draw 0 expects byte 0 and vertex 0, draw 1 byte 12 and vertex 4, the order in which the
        // entries were appended.
        EXPECT_EQ(logged.ranges[0].firstIndexByte, draw * 12);
        EXPECT_EQ(logged.ranges[0].baseVertex, draw * 4);
    }

    // The frame node held the last references besides the fixture's, so clearing the queue brings
    // every count back to one.
    queue.Clear();
    EXPECT_EQ(sheets[0]->GetRefCount(), 1);
    EXPECT_EQ(sheets[1]->GetRefCount(), 1);
    EXPECT_EQ(vertexHolder->RefCount(), 1);
    EXPECT_EQ(indexHolder->RefCount(), 1);
}

}  // namespace
