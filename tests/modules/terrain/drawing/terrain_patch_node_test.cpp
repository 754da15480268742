// The terrain patch node on the recording device: what it lists, what it refuses, its one
// indexed draw, the buffer references that outlive a rebuilt patch until the frame's clean-up,
// and the probe lookup its anchor gives the frame node.

#include "modules/terrain/drawing/terrain_patch_node.h"

#include <gtest/gtest.h>

#include "core/containers/block_pool.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/quadtree/terrain_buffer_holder.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/render_node.h"
#include "tests/render/render_test_support.h"

namespace {

// Takes a terrain patch node through its life: created from the pool, bound to a quadtree and a
// leaf, listed in a render queue and drawn from that queue. The fixture supplies the pool, the
// terrain data and a quadtree whose four finest nodes are all leaves, one of which the tests bind.
// The pool has to exist before a node is created. A listed node holds references to the leaf's
// buffers, so each test deletes its queue before the tree goes in TearDown.
class TerrainPatchNodeTest : public RenderTest {
protected:
    // TerrainData has to be registered before SetUp can produce one.
    void RegisterTestClasses() override { TerrainData::RegisterClass(); }
    void SetUp() override
    {
        RenderTest::SetUp();
        TerrainPatchNode::CreatePool();
        data = Produce<TerrainData>();
        // 33 samples make 32 cells a side, split at level 0 into 2 x 2 patches of 16 cells.
        data->heightmap.SetResolution(33);  // levels 1
        data->heightmap.SetSize(Vector3f(32.0f, 8.0f, 32.0f));
        tree = new TerrainQuadTree(ObjectRef{data->GetInstanceId()}, Vector3f());
        // The test sets the states by hand instead of letting a camera choose the detail. With all
        // four nodes as leaves, the patch's neighbours are at its own level.
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i)
                tree->NodeAt(i, j, 0).state = TerrainQuadTreeNode::Leaf;
        leaf = &tree->NodeAt(1, 0, 0);
        // The edge mask is computed after the loop, when the states of the nodes around the leaf
        // are final.
        leaf->edgeMask = tree->EdgeMask(*leaf);
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp: the tree refers to the data, so it goes first,
        // and the pool goes after the tests have destroyed their nodes.
        delete tree;
        NativeObject::Destroy(data);
        TerrainPatchNode::DestroyPool();
        RenderTest::TearDown();
    }

    TerrainData* data = nullptr;
    TerrainQuadTree* tree = nullptr;
    TerrainQuadTreeNode* leaf = nullptr;
};

// Both the quadtree and the leaf are needed. With either one null, adding returns -1 and leaves
// the queue without a half-filled node.
TEST_F(TerrainPatchNodeTest, ANodeWithoutQuadtreeOrPatchListsNothing)
{
    TerrainPatchNode* node = TerrainPatchNode::Create();
    ASSERT_NE(node, nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(node->AddToRenderList(queue), -1);
    node->Bind(tree, nullptr, 0, 0);
    EXPECT_EQ(node->AddToRenderList(queue), -1);
    node->Bind(nullptr, leaf, 0, 0);
    EXPECT_EQ(node->AddToRenderList(queue), -1);
    EXPECT_EQ(queue.NodeCount(), 0u);
    TerrainPatchNode::Destroy(node, true);

    // Without the pool nothing is made.
    TerrainPatchNode::DestroyPool();
    EXPECT_EQ(TerrainPatchNode::Create(), nullptr);
    // The pool is made again because TearDown destroys it.
    TerrainPatchNode::CreatePool();
}

TEST_F(TerrainPatchNodeTest, AListedPatchDrawsItsWholeStripOnceAndKeepsItsBuffersUntilTheCleanUp)
{
    ASSERT_NE(TerrainPatchNode::Pool(), nullptr);
    EXPECT_EQ(TerrainPatchNode::Pool()->Alignment(), 16u);
    EXPECT_EQ(TerrainPatchNode::Pool()->Label(), Label62);
    TerrainPatchNode* node = TerrainPatchNode::Create();
    ASSERT_NE(node, nullptr);
    Matrix4x4f identity;
    identity.SetIdentity();
    node->Setup(identity, leaf->bounds, nullptr, 3, 1, 1);
    // The 2 comes back in the reflection-probe field of the listed node's flags; the 0 means no
    // probe anchor.
    node->Bind(tree, leaf, 2, 0);
    // The two lightmap slots get different indices and offsets, so values put in the wrong slot
    // are noticed.
    node->SetLightmap(7, Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 0);
    node->SetLightmap(9, Vector4f(2.0f, 2.0f, 0.0f, 1.0f), 1);
    PropertySheet* sheet = PropertySheet::Construct(Label20);
    sheet->SetFloat(ShaderPropertyNameToID("_PatchValue"), 1.0f);
    node->SetPropertyBlock(sheet);
    // The test gives up its own reference before listing, so the sheet applied at the draw is the
    // one held through the node.
    sheet->Release();

    // The queue is on the heap so that the test decides when its nodes, and the buffer references
    // they hold, are dropped.
    RenderNodeQueue* queue = new RenderNodeQueue();
    const int32_t index = node->AddToRenderList(*queue);
    ASSERT_EQ(index, 0);
    ASSERT_NE(leaf->vertexBuffer, nullptr);
    ASSERT_NE(leaf->indexBuffer, nullptr);
    // The holders are kept in locals because the release and rebuild below take them away from the
    // leaf.
    TerrainBufferHolder* vertices = leaf->vertexBuffer;
    TerrainBufferHolder* indices = leaf->indexBuffer;
    EXPECT_EQ(vertices->References(), 2) << "the leaf's and the listed node's";
    EXPECT_EQ(indices->References(), 2) << "the index table's and the listed node's";
    const RenderNode& listed = queue->Node(0);
    EXPECT_EQ(RendererFlags::Field(listed.flags, RendererFlags::ReflectionProbeShift), 2u);
    EXPECT_EQ(listed.lightmapIndices[0], 7);
    EXPECT_EQ(listed.lightmapIndices[1], 9);
    EXPECT_EQ(listed.lightmapScaleOffsets[1].w, 1.0f);
    const auto* draw = static_cast<const TerrainPatchDrawData*>(listed.customData);
    ASSERT_NE(draw, nullptr);
    // Indices take two bytes each, so the byte size divided by 2 is the index count of the whole
    // buffer.
    EXPECT_EQ(draw->indexCount, indices->buffer->byteSize / 2);
    EXPECT_EQ(draw->stride, uint32_t(tree->Stride()));

    // The quadtree rebuilds meanwhile: the leaf's buffers go back to the pool and the index
    // table is emptied, and the listed node still holds both.
    tree->ReleaseAllBuffers();
    tree->Rebuild();
    // Each count falls from 2 to 1: the leaf and the index table have let go, and the reference
    // left is the listed node's. Without it the draw below would use buffers already returned to
    // the pool.
    EXPECT_EQ(vertices->References(), 1);
    EXPECT_EQ(indices->References(), 1);

    // The device's record may already hold earlier commands, so the draw is measured as a
    // difference from these counts.
    const size_t before = device->bufferDraws.size();
    const size_t sheetsBefore = device->CountOf(55);
    ShaderPassBoundState pass;
    pass.channelMask = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);
    // The draw takes the queue's nodes and not the patch node or the tree, which is why the
    // rebuild above doesn't affect it.
    TerrainPatchNode::Draw(queue->Nodes(), 0, &pass, 0);
    ASSERT_EQ(device->bufferDraws.size(), before + 1);
    const RecordingGraphicsDevice::BufferDraw& drawn = device->bufferDraws.back();
    EXPECT_EQ(drawn.indexBuffer, indices->buffer);
    ASSERT_EQ(drawn.streams.size(), 1u);
    EXPECT_EQ(drawn.streams[0].buffer, vertices->buffer);
    ASSERT_EQ(drawn.ranges.size(), 1u);
    EXPECT_EQ(drawn.ranges[0].indexCount, draw->indexCount);
    EXPECT_EQ(drawn.ranges[0].topology, int32_t(MeshTopology::Triangles)) << "the buffer holds a triangle list";
    EXPECT_EQ(draw->indexCount % 3, 0u);
    // A patch of 16 x 16 cells has 17 x 17 = 289 vertices.
    EXPECT_EQ(drawn.ranges[0].vertexCount, 289u);
    EXPECT_EQ(drawn.instanceCount, 1);
    EXPECT_EQ(device->CountOf(55), sheetsBefore + 1) << "the patch's property sheet, applied once";

    delete queue;  // the frame's clean-up drops the last references
    TerrainPatchNode::Destroy(node, true);
}

// Listing looks the anchor up by id. If it is found, the probe lookup is centred on its position;
// otherwise it stays at the centre of the patch's world box.
TEST_F(TerrainPatchNodeTest, TheProbeLookupStartsAtTheAnchorsPositionWhenItIsInMemory)
{
    Entity* entity = Produce<Entity>();
    Transform* transform = Produce<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    transform->SetPosition(Vector3f(7, 3, -2));
    Entity* gone = Produce<Entity>();
    // The id is real but its object is destroyed on the next line, which tests a failed lookup, as
    // opposed to id 0 for no anchor.
    const int32_t goneId = gone->GetInstanceId();
    NativeObject::Destroy(gone);

    struct Case {
        const char* what;
        int32_t anchorId;
        bool atAnchor;
    };
    for (const Case& c : {Case{"no anchor", 0, false}, Case{"an anchor", transform->GetInstanceId(), true},
                          Case{"an anchor no longer in memory", goneId, false}}) {
        SCOPED_TRACE(c.what);
        TerrainPatchNode* node = TerrainPatchNode::Create();
        ASSERT_NE(node, nullptr);
        Matrix4x4f identity;
        identity.SetIdentity();
        node->Setup(identity, leaf->bounds, nullptr, 0, 0, 1);
        node->Bind(tree, leaf, 1, c.anchorId);
        // The node keeps the id as given, even when nothing in memory answers to it.
        EXPECT_EQ(node->GetProbeAnchorId(), c.anchorId);
        RenderNodeQueue* queue = new RenderNodeQueue();
        ASSERT_EQ(node->AddToRenderList(*queue), 0);
        const RenderNode& listed = queue->Node(0);
        EXPECT_EQ(listed.forcedReflectionProbeSlot, -1) << "the anchor's entity has no reflection probe";
        EXPECT_EQ(listed.forcedProbeImportance, 0);
        // The anchor moves only the centre of the lookup box; its extents stay those of the patch
        // in all three cases.
        EXPECT_EQ(listed.probeLookupBounds.extents, listed.worldAABB.extents);
        EXPECT_EQ(listed.probeLookupBounds.center, c.atAnchor ? Vector3f(7, 3, -2) : listed.worldAABB.center);
        // The queue goes inside the loop, so each case starts with no listed node left from the
        // one before.
        delete queue;
        TerrainPatchNode::Destroy(node, true);
    }
    NativeObject::Destroy(entity);
}

}  // namespace
