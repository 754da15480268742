// The mesh renderer's meshes: the end of a mesh clearing both cached pointers but not the
// references, a static batch left only on a change from one mesh to another, the extra-streams
// mesh's own link, the local bounds by static-batch range, the node of a single renderer, and the
// frame memory that nodes appended one at a time share.

#include <gtest/gtest.h>

#include "objects/object_destruction.h"
#include "tests/render/renderers/mesh_renderer_test_support.h"

namespace {

// Changes a renderer's meshes through the holder or directly on the renderer, then checks what the
// renderer caches, which mesh lists it as a user, its bounds and the nodes it appends. A reference
// is an id that outlives its object, while the cached pointer is resolved from it and dropped when
// a mesh goes. A mesh's user list is what ties it to its renderers, and the tests follow the links
// from one mesh to the next. Nodes hold a counted reference to the mesh's shared data until their
// queue is cleared or destroyed.
TEST_F(MeshRendererTest, ADestroyedMeshClearsBothCachedMeshesButNotTheReference)
{
    for (const bool extraGoes : {false, true}) {
        SCOPED_TRACE(extraGoes ? "the extra-streams mesh is destroyed" : "the mesh is destroyed");
        Mesh* mesh = MakeTriangleMesh();
        Mesh* extra = MakeTriangleMesh(2.0f);
        MeshRenderer* renderer = MakeRenderer(mesh);
        renderer->SetExtraStreamsMesh(extra);
        ASSERT_EQ(renderer->GetCachedExtraStreamsMesh(), extra);
        EXPECT_TRUE(InUserList(*extra, renderer->extraMeshUserLink));
        const int32_t meshId = mesh->GetInstanceId();
        NativeObject::Destroy(extraGoes ? extra : mesh);
        EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
        EXPECT_EQ(renderer->GetCachedExtraStreamsMesh(), nullptr);
        EXPECT_EQ(renderer->GetMeshRef().instanceId, meshId);
        RenderNodeQueue queue;
        EXPECT_EQ(renderer->AppendRenderNode(queue), -1) << "no node before the meshes are resolved again";

        renderer->RefreshMeshes();
        if (extraGoes) {
            EXPECT_EQ(renderer->GetCachedMesh(), mesh);
            EXPECT_EQ(renderer->GetCachedExtraStreamsMesh(), nullptr);
            EXPECT_EQ(renderer->AppendRenderNode(queue), 0);
        } else {
            EXPECT_EQ(renderer->GetCachedMesh(), nullptr) << "the mesh is gone for good";
            EXPECT_EQ(renderer->GetCachedExtraStreamsMesh(), extra);
            Mesh* next = MakeTriangleMesh();
            holder->SetMeshObject(next);
            EXPECT_EQ(renderer->GetCachedMesh(), next);
            EXPECT_EQ(renderer->AppendRenderNode(queue), 0);
        }
    }
}

TEST_F(MeshRendererTest, AStaticBatchIsLeftOnlyWhenOneMeshReplacesAnother)
{
    Mesh* first = MakeTriangleMesh();
    Mesh* second = MakeTriangleMesh(1.0f);
    Entity* entity = MakeEntity(nullptr);
    MeshRenderer* renderer = AddRenderer(entity);
    renderer->SetMaterialCount(4);
    // Submeshes 1 and 2, set while the renderer has no mesh yet.
    renderer->SetStaticBatchRange(1, 2);
    // Coming from no mesh, the range is kept and this mesh's id is recorded as the batch's.
    holder->SetMeshObject(first);
    EXPECT_EQ(renderer->GetStaticBatchSubmeshCount(), 2) << "from no mesh to a mesh";
    EXPECT_EQ(renderer->GetStaticBatchMeshId(), first->GetInstanceId());
    // The range described the first mesh, so on a change to another mesh the first submesh, the
    // count and the mesh id all return to 0.
    holder->SetMeshObject(second);
    EXPECT_EQ(renderer->GetStaticBatchFirstSubmesh(), 0);
    EXPECT_EQ(renderer->GetStaticBatchSubmeshCount(), 0);
    EXPECT_EQ(renderer->GetStaticBatchMeshId(), 0);
    // The renderer has one link for its mesh, so joining the second mesh's list must take it out
    // of the first's.
    EXPECT_FALSE(InUserList(*first, renderer->meshUserLink));
    EXPECT_TRUE(InUserList(*second, renderer->meshUserLink));
}

TEST_F(MeshRendererTest, AReferenceToAnObjectThatIsNoMeshResolvesAsNone)
{
    MeshRenderer* renderer = MakeRenderer(nullptr);
    // The renderer's own id belongs to a live object, so the lookup succeeds and only a check of
    // the type can turn it down.
    renderer->SetMeshRef(ObjectRef{renderer->GetInstanceId()});
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    // Written straight into the field, past the setter, so it is RefreshMeshes that has to resolve
    // it and reject the holder.
    renderer->extraStreamsMesh.instanceId = holder->GetInstanceId();
    renderer->RefreshMeshes();
    EXPECT_EQ(renderer->GetCachedExtraStreamsMesh(), nullptr);
    EXPECT_EQ(renderer->GetExtraStreamsMesh(), nullptr);
}

TEST_F(MeshRendererTest, LocalBoundsFollowTheStaticBatchRange)
{
    // Three submeshes side by side, and a fourth far away that no range below takes.
    Mesh* mesh = MakeMesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                           {{2, 0, 0}, {3, 0, 0}, {2, 2, 0}},
                           {{4, 0, -1}, {5, 0, 1}, {4, 3, 0}},
                           {{40, 0, 0}, {41, 0, 0}, {40, 1, 0}}});
    MeshRenderer* renderer = MakeRenderer(mesh);
    renderer->SetMaterialCount(4);
    struct Case {
        const char* what;
        uint16_t first;
        uint16_t count;
        AABB expected;
    };
    // Boxes are centre and half size. Submesh 1 spans x 2 to 3 and y 0 to 2, giving centre (2.5,
    // 1, 0) and extents (0.5, 1, 0). Range 2, 5 is cut to submeshes 2 and 3, spanning x 4 to 41,
    // so centre 22.5 and extent 18.5.
    const Case cases[] = {
        {"not batched: the mesh's box", 0, 0, mesh->GetBounds()},
        {"one submesh: its own box", 1, 1, AABB(Vector3f(2.5f, 1, 0), Vector3f(0.5f, 1, 0))},
        {"three submeshes: their union", 0, 3, AABB(Vector3f(2.5f, 1.5f, 0), Vector3f(2.5f, 1.5f, 1))},
        {"a range past the submeshes: what there is", 2, 5, AABB(Vector3f(22.5f, 1.5f, 0), Vector3f(18.5f, 1.5f, 1))},
        {"one submesh the mesh does not have: the zero box", 9, 1, AABB()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer->SetStaticBatchRange(c.first, c.count);
        // The bounds are recomputed explicitly after each new range, so the box read below belongs
        // to this case.
        renderer->UpdateLocalBounds();
        EXPECT_EQ(renderer->GetNode().localAABB.center, c.expected.center);
        EXPECT_EQ(renderer->GetNode().localAABB.extents, c.expected.extents);
    }
    holder->SetMeshObject(nullptr);
    renderer->UpdateLocalBounds();
    EXPECT_EQ(renderer->GetNode().localAABB.center, Vector3f(0, 0, 0));
    EXPECT_EQ(renderer->GetNode().localAABB.extents, Vector3f(0, 0, 0));
}

TEST_F(MeshRendererTest, ContentAndBoundsChangesOfTheMeshMarkTheBoundsDirty)
{
    Mesh* mesh = MakeTriangleMesh();
    MeshRenderer* renderer = MakeRenderer(mesh);
    AABB world;
    // Brings the world box up to date first, so that the dirty flags checked later come from the
    // mesh's changes.
    renderer->GetNode().GetWorldAABB(world);
    // The centres can be compared directly because the entity's transform leaves the box where it
    // is.
    EXPECT_EQ(world.center, mesh->GetBounds().center);
    const Vector3f moved[3] = {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}};
    // The renderer is not touched here: the change has to reach it from the mesh.
    mesh->SetVertices(moved, 3);
    EXPECT_EQ(renderer->GetNode().boundsDirty, 1);
    EXPECT_EQ(renderer->GetNode().transformDirty, 1);
    renderer->GetNode().GetWorldAABB(world);
    EXPECT_EQ(world.center, mesh->GetBounds().center);
    // An explicit box need not fit the vertices. They lie around x 10, yet the renderer must
    // follow the box centred at (0, 5, 0).
    mesh->SetBounds(AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(renderer->GetNode().boundsDirty, 1);
    renderer->GetNode().GetWorldAABB(world);
    EXPECT_EQ(world.center, Vector3f(0, 5, 0));
}

TEST_F(MeshRendererTest, TheNodeOfOneRendererUploadsTheMeshAndHoldsItsBlocks)
{
    Mesh* mesh = MakeTriangleMesh();
    MeshRenderer* renderer = MakeRenderer(mesh);
    // Precondition: the mesh has not been uploaded, so the buffer counted below is made by
    // AppendRenderNode itself.
    ASSERT_NE(mesh->GetFlags() & MeshFlag::VerticesDirty, 0u);
    // Declared outside the block because the count is compared again after the queue's destructor
    // has run.
    int32_t heldWithNode = 0;
    {
        RenderNodeQueue queue;
        const size_t before = device->CountOf(63);
        ASSERT_EQ(renderer->AppendRenderNode(queue), 0);
        EXPECT_EQ(device->CountOf(63), before + 1) << "the vertex buffer made on the way";
        EXPECT_EQ(mesh->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), 0u);
        const RenderNode& node = queue.Node(0);
        ASSERT_NE(node.meshDrawRecord, nullptr);
        // The record points at the mesh's own shared data, not at a copy, which is why the node
        // has to hold a reference.
        EXPECT_EQ(node.meshDrawRecord->sharedData, mesh->sharedData);
        EXPECT_EQ(node.meshDrawRecord->rendererId, renderer->GetInstanceId());
        EXPECT_EQ(node.meshKey, mesh->GetRegistryId());
        EXPECT_EQ(node.rendererKind, int32_t(MeshRenderer::RendererKind));
        EXPECT_NE(node.cleanup, nullptr);
        // Read while the node is alive. Comparing with one less afterwards works whatever number
        // of references others hold.
        heldWithNode = mesh->sharedData->RefCount();
    }
    EXPECT_EQ(mesh->sharedData->RefCount(), heldWithNode - 1) << "the queue's clean-up gave the block back";
}

TEST_F(MeshRendererTest, NodesAppendedOneAtATimeShareTheQueuesBlocksAndStartAfreshAfterAClear)
{
    Mesh* mesh = MakeTriangleMesh();
    MeshRenderer* renderer = MakeRenderer(mesh);
    RenderNodeQueue queue;
    // More nodes than the queue's allocator has blocks: one block per node would run out.
    const uint32_t count = uint32_t(BlockAllocator::MaxBlocks) + 8;
    // The second round repeats the same appends on the cleared queue, with indices starting again
    // from 0.
    for (uint32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a new queue" : "the queue after a clear");
        for (uint32_t index = 0; index < count; ++index)
            ASSERT_EQ(renderer->AppendRenderNode(queue), int32_t(index));
        // The bound is loose on purpose: the exact number depends on the record size, and sharing
        // is all that needs proof.
        EXPECT_LT(queue.GetBlockAllocator().BlockCount(), 64);
        // The last node's record is checked because it is bumped after all the others, when
        // earlier blocks have long been filled.
        EXPECT_EQ(queue.Node(count - 1).meshDrawRecord->sharedData, mesh->sharedData);
        // After the clear the blocks are gone: the next nodes must not be bumped from them.
        queue.Clear();
        EXPECT_EQ(queue.GetBlockAllocator().BlockCount(), 0);
    }
}

}  // namespace
