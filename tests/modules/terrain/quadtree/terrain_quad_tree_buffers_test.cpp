// The quadtree's device buffers on the recording device: a leaf's vertex buffer and the shared
// index buffers of its edge mask, the pool that recycles vertex buffers, refills on changed
// heights and lost buffers, the device-reset release, and the patch meshes made for other
// modules.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/quadtree/terrain_buffer_holder.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "tests/render/render_test_support.h"

namespace {

// Checks when the quadtree creates, fills, shares, pools and drops device buffers by counting
// calls in the recording device's log. A test usually notes the log's length, prepares some
// leaves, and counts only the calls made after that point. The fixture supplies a tree of four by
// four level-0 patches over random heights; its Leaf helper puts nodes into the state that
// PrepareNodeBuffers expects. The last two tests leave the device buffers aside and check the
// meshes and mesh data built from the same patches.
constexpr int32_t SlotCreateIndexBuffer = 62;
constexpr int32_t SlotCreateVertexBuffer = 63;
constexpr int32_t SlotUpdateBuffer = 64;

class TerrainQuadTreeBuffersTest : public RenderTest {
protected:
    void RegisterTestClasses() override { TerrainData::RegisterClass(); }
    void SetUp() override
    {
        RenderTest::SetUp();
        data = Produce<TerrainData>();
        data->SetName("Hills");
        // 64 cells in patches of 16 give 4 by 4 patches at level 0, and a patch has 17 * 17 = 289
        // vertices.
        data->heightmap.SetResolution(65);  // levels 2
        // One unit per cell along x and z, so a vertex's local x and z equal its sample indices.
        data->heightmap.SetSize(Vector3f(64.0f, 20.0f, 64.0f));
        // The fixed seed gives the same heights on each run.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> height(0.0f, 1.0f);
        std::vector<float> values(65 * 65);
        for (float& v : values)
            v = height(random);
        data->heightmap.SetHeights(0, 0, 65, 65, values.data(), false);
        // The tree is given the data's instance id, not a pointer to it.
        tree = new TerrainQuadTree(ObjectRef{data->GetInstanceId()}, Vector3f(0, 0, 0));
    }
    void TearDown() override
    {
        // The tree goes first, while the data it refers to still exists.
        delete tree;
        NativeObject::Destroy(data);
        RenderTest::TearDown();
    }
    // Counts the log entries of one slot, starting at an index so that calls made during setup can
    // be left out.
    size_t Count(int32_t slot, size_t from = 0) const
    {
        size_t count = 0;
        for (size_t i = from; i < device->calls.size(); ++i)
            count += device->calls[i].slot == slot ? 1 : 0;
        return count;
    }
    // A leaf with its edge mask, as the drawing step leaves it, among level-0 leaves
    // everywhere: no side is stitched (mask 15).
    TerrainQuadTreeNode& Leaf(int32_t x, int32_t y, int32_t level)
    {
        // The edge mask depends on the neighbours, so their states are set before it is worked
        // out. Only states are written here: buffers that other leaves already hold stay with
        // them.
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i)
                tree->NodeAt(i, j, 0).state = TerrainQuadTreeNode::Leaf;
        TerrainQuadTreeNode& node = tree->NodeAt(x, y, level);
        node.state = TerrainQuadTreeNode::Leaf;
        node.edgeMask = tree->EdgeMask(node);
        return node;
    }

    TerrainData* data = nullptr;
    TerrainQuadTree* tree = nullptr;
};

TEST_F(TerrainQuadTreeBuffersTest, TheLayoutSharesTheTextureSetsAndSkipsColour)
{
    const auto& layout = tree->Layout();
    EXPECT_EQ(layout[VertexChannel::Position].offset, 0);
    EXPECT_EQ(layout[VertexChannel::Normal].offset, 12);
    EXPECT_EQ(layout[VertexChannel::Color].dimension, 0);
    EXPECT_EQ(layout[VertexChannel::TexCoord0].offset, 24);
    // Both texture sets read the same 8 bytes, so the stride is 12 for position, 12 for normal and
    // 8 for texture coordinates: 32.
    EXPECT_EQ(layout[VertexChannel::TexCoord1].offset, layout[VertexChannel::TexCoord0].offset);
    EXPECT_EQ(layout[VertexChannel::Tangent].dimension, 0);
    EXPECT_EQ(tree->Stride(), 32);
    EXPECT_NE(tree->GetVertexFormat(), nullptr);
}

TEST_F(TerrainQuadTreeBuffersTest, ALeafGetsItsVertexBufferAndTheSharedIndexBufferOfItsMask)
{
    TerrainQuadTreeNode& first = Leaf(0, 0, 0);
    TerrainQuadTreeNode& second = Leaf(1, 0, 0);
    const size_t from = device->calls.size();
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    ASSERT_TRUE(tree->PrepareNodeBuffers(second));
    EXPECT_EQ(Count(SlotCreateVertexBuffer, from), 2u);
    // Both leaves have every side unstitched: one index buffer serves both.
    EXPECT_EQ(first.edgeMask, 15);
    EXPECT_EQ(second.edgeMask, 15);
    // The node points at an index buffer chosen by its mask, so leaves of equal mask have the same
    // pointer. Vertex buffers belong to a single leaf.
    EXPECT_EQ(first.indexBuffer, second.indexBuffer);
    EXPECT_EQ(Count(SlotCreateIndexBuffer, from), 1u);
    bool sawVertices = false, sawIndices = false;
    for (size_t i = from; i < device->calls.size(); ++i) {
        const auto& call = device->calls[i];
        if (call.slot != SlotUpdateBuffer)
            continue;
        // The log keeps arguments as text, so the upload is recognised by its size in bytes: 32 *
        // 289 = 9248.
        if (call.arguments.find(std::to_string(32 * 289)) != std::string::npos)
            sawVertices = true;
        // A patch of 16 by 16 cells has 512 triangles, or 1536 indices of two bytes each: 3072
        // bytes.
        if (call.arguments.find(std::to_string(1536 * 2)) != std::string::npos)
            sawIndices = true;
    }
    EXPECT_TRUE(sawVertices) << "289 vertices of 32 bytes";
    EXPECT_TRUE(sawIndices) << "512 triangles of 16-bit indices";

    // An unchanged leaf is not refilled; a changed height marks it, and so does a lost buffer.
    size_t before = Count(SlotUpdateBuffer);
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    EXPECT_EQ(Count(SlotUpdateBuffer), before);
    tree->RefreshErrors();
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    // One more update, not two: new heights refill the vertices, while the index buffer depends on
    // the mask alone and stays.
    EXPECT_EQ(Count(SlotUpdateBuffer), before + 1);
    first.vertexBuffer->buffer->lost = 1;
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    EXPECT_EQ(Count(SlotUpdateBuffer), before + 2);
    // The refill also clears the lost mark, otherwise the leaf would be filled again on each
    // prepare.
    EXPECT_FALSE(first.vertexBuffer->buffer->IsLost());
}

TEST_F(TerrainQuadTreeBuffersTest, ReleasedVertexBuffersAreReusedUnlessADrawStillHoldsThem)
{
    TerrainQuadTreeNode& first = Leaf(0, 0, 0);
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    TerrainBufferHolder* held = first.vertexBuffer;
    // The leaf gives up its holder at once, but the device buffer lives on in the pool.
    tree->ReleaseNodeMesh(first);
    EXPECT_EQ(first.vertexBuffer, nullptr);
    EXPECT_EQ(tree->PooledBufferCount(), 1u);

    const size_t from = device->calls.size();
    TerrainQuadTreeNode& second = Leaf(1, 1, 0);
    ASSERT_TRUE(tree->PrepareNodeBuffers(second));
    EXPECT_EQ(second.vertexBuffer, held);
    EXPECT_EQ(Count(SlotCreateVertexBuffer, from), 0u);
    // Reuse takes the holder out of the pool, so two leaves cannot be given the same one.
    EXPECT_EQ(tree->PooledBufferCount(), 0u);

    // A draw in flight keeps its reference: the pool makes a new buffer instead.
    second.vertexBuffer->AddReference();
    tree->ReleaseNodeMesh(second);
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    // Refilling the held buffer would overwrite vertices that the draw has still to read.
    EXPECT_NE(first.vertexBuffer, held);
    EXPECT_EQ(Count(SlotCreateVertexBuffer, from), 1u);
    // The tree has let go of its own reference; the one left is the test's, released below.
    EXPECT_EQ(held->References(), 1);
    held->Release();
}

TEST_F(TerrainQuadTreeBuffersTest, AfterADeviceResetEveryBufferIsMadeAgain)
{
    TerrainQuadTreeNode& first = Leaf(0, 0, 0);
    TerrainQuadTreeNode& second = Leaf(3, 3, 0);
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    ASSERT_TRUE(tree->PrepareNodeBuffers(second));
    tree->ReleaseAllBuffers();
    EXPECT_EQ(first.vertexBuffer, nullptr);
    EXPECT_EQ(first.indexBuffer, nullptr);
    EXPECT_EQ(tree->PooledBufferCount(), 0u);
    // Both marks are needed: the next prepare makes new, empty buffers and has to fill vertices as
    // well as indices.
    EXPECT_NE(first.flags & TerrainQuadTreeNode::VerticesDirtyFlag, 0);
    EXPECT_NE(first.flags & TerrainQuadTreeNode::IndicesDirtyFlag, 0);
    const size_t from = device->calls.size();
    ASSERT_TRUE(tree->PrepareNodeBuffers(first));
    ASSERT_TRUE(tree->PrepareNodeBuffers(second));
    EXPECT_EQ(Count(SlotCreateVertexBuffer, from), 2u);
    // Sharing survives the reset: the first leaf makes the index buffer and the second finds it by
    // the same mask.
    EXPECT_EQ(Count(SlotCreateIndexBuffer, from), 1u);
}

TEST_F(TerrainQuadTreeBuffersTest, PatchMeshesCoverEveryLevelZeroPatchByName)
{
    DynamicArray<Mesh*> meshes(LabelTempThread);
    tree->CreatePatchMeshes(meshes);
    ASSERT_EQ(meshes.Size(), 16u);
    EXPECT_STREQ(meshes[0]->GetName(), "Hills patch 0 0");
    // Patches are listed row by row, x running fastest: index 5 is 1 * 4 + 1, so x 1 and y 1.
    EXPECT_STREQ(meshes[5]->GetName(), "Hills patch 1 1");
    for (Mesh* mesh : meshes) {
        EXPECT_EQ(mesh->GetVertexCount(), 289u);
        EXPECT_EQ(mesh->GetHideFlags(), NativeObject::EngineMadeHideFlags);
        EXPECT_TRUE(mesh->HasTopology(MeshTopology::TriangleStrip));
    }
    // Patch (1, 0) starts 16 samples along x.
    std::vector<Vector3f> positions(289);
    meshes[1]->ExtractPositions(positions.data());
    EXPECT_FLOAT_EQ(positions[0].x, 16.0f);
    EXPECT_FLOAT_EQ(positions[0].z, 0.0f);
    // The caller owns the meshes and has to destroy them.
    for (Mesh* mesh : meshes)
        NativeObject::Destroy(mesh);
}

TEST_F(TerrainQuadTreeBuffersTest, TheManagerMakesPatchMeshesAndMeshDataOfTerrainDataOnly)
{
    TerrainManager manager;
    DynamicArray<Mesh*> meshes(LabelTempThread);
    EXPECT_FALSE(manager.CreatePatchMeshes(nullptr, Vector3f(), meshes));
    EXPECT_FALSE(manager.CreatePatchMeshes(Produce<Mesh>(), Vector3f(), meshes));
    ASSERT_TRUE(manager.CreatePatchMeshes(data, Vector3f(100, 0, 100), meshes));
    // Exactly 16 also shows that the two refused calls added nothing to the array.
    ASSERT_EQ(meshes.Size(), 16u);
    for (Mesh* mesh : meshes) {
        EXPECT_EQ(mesh->GetVertexCount(), 289u);
        NativeObject::Destroy(mesh);
    }

    // A thin box around x = 20, z = 40 of the terrain at (100, 0, 100): patch (1, 2) alone.
    DynamicArray<SharedMeshData*> pieces(LabelTempThread);
    // The box is in world space. Less the terrain's position its centre is x 20 and z 40, inside
    // the patch that spans 16 to 32 along x and 32 to 48 along z.
    const AABB box(Vector3f(120.0f, 10.0f, 140.0f), Vector3f(1.0f, 100.0f, 1.0f));
    ASSERT_TRUE(manager.CollectPatchMeshData(data, Vector3f(100, 0, 100), pieces, box));
    ASSERT_EQ(pieces.Size(), 1u);
    SharedMeshData* piece = pieces[0];
    EXPECT_EQ(piece->vertexData.vertexCount, 289u);
    // Mesh data carries positions alone, without the normals and texture coordinates of the drawn
    // patches.
    EXPECT_EQ(piece->vertexData.ChannelMask(), 1u << VertexChannel::Position);
    ASSERT_EQ(piece->GetSubMeshCount(), 1u);
    EXPECT_EQ(piece->subMeshes[0].topology, int32_t(MeshTopology::TriangleStrip));
    EXPECT_EQ(piece->subMeshes[0].indexCount, piece->IndexCount());
    const Vector3f* first = reinterpret_cast<const Vector3f*>(piece->vertexData.GetChannelData(VertexChannel::Position));
    EXPECT_FLOAT_EQ(first->x, 16.0f);  // terrain-local
    EXPECT_FLOAT_EQ(first->z, 32.0f);
    // Mesh data is reference counted, so the caller releases its reference where it would destroy
    // a mesh.
    piece->Release();
}

}  // namespace
