/*
 * Queues one mesh draw as a renderer that takes its matrix from the caller instead of from an
 * entity's transform. CreateMeshDrawNode picks a one-frame list, takes an element from the shared
 * pool and constructs the node in it, the constructor filling in matrices, boxes and material at
 * once. The list then owns the node, and PrepareRenderNode makes a render node of it while its
 * mesh is still linked. CreatePool must have run before the first draw, since creation gives null
 * without the pool.
 */
#include "render/renderers/mesh_draw_node.h"

#include <new>

#include "core/containers/block_pool.h"
#include "core/memory/labelled_new.h"
#include "math/aabb_transform.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/mesh_node_records.h"
#include "render/renderers/renderer_node_run.h"
#include "render/renderers/standalone_node_pools.h"

namespace {

constexpr MemoryLabel PoolLabel = Label72;

BlockPool* pool = nullptr;

}  // namespace

void MeshDrawNode::CreatePool()
{
    if (pool == nullptr)
        pool = NewLabelled<BlockPool>(PoolLabel, uint32_t(sizeof(MeshDrawNode)), StandaloneNodePools::BlockBytes,
                                      PoolLabel, uint32_t(alignof(MeshDrawNode)));
}

void MeshDrawNode::DestroyPool()
{
    if (pool == nullptr)
        return;
    pool->FreeAllBlocks();
    DeleteLabelled(pool, PoolLabel);
    // Null lets a later CreatePool make a fresh pool; until then CreateMeshDrawNode returns null.
    pool = nullptr;
}

void MeshDrawNode::operator delete(void* element)
{
    if (pool != nullptr && element != nullptr)
        pool->Free(element);
}

MeshDrawNode::MeshDrawNode(const Matrix4x4f& localToWorld, Mesh* drawn, int32_t material, int32_t nodeLayer,
                           int32_t nodeSubmesh)
    : Renderer(PoolLabel, CreateMode::Normal, RendererKind), mesh(drawn),
      layer(nodeLayer >= 0 && nodeLayer < Entity::LayerCount ? nodeLayer : 0)
{
    AABB localBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (drawn != nullptr) {
        // The owner is set before the link joins the mesh's user list, so the list never holds a
        // link without one.
        meshUser.owner = this;
        drawn->AddUser(meshUser);
        localBounds = drawn->GetBounds();
        // With 3 submeshes, 2 is kept, while 3 or -1 leaves the member's initial 0.
        if (nodeSubmesh >= 0 && uint32_t(nodeSubmesh) < drawn->GetSubMeshCount())
            submesh = nodeSubmesh;
    }
    // The slot has to exist before a material reference can be put in it.
    SetMaterialCount(1);
    SetMaterialRefAt(material, 0);
    RendererNode& part = GetNode();
    part.worldMatrix = localToWorld;
    part.previousWorldMatrix = localToWorld;
    part.localAABB = localBounds;
    part.worldAABB = TransformAABB(localBounds, localToWorld);
    // The node's first submesh is the one its material slot draws.
    part.staticBatch = StaticBatchInfo{uint16_t(submesh), 0};
    // Matrices and boxes are already final and no transform stands behind them, so nothing is left
    // to recompute.
    part.transformDirty = 0;
    part.boundsDirty = 0;
}

MeshDrawNode::~MeshDrawNode()
{
    ListNode::Unlink(meshUser);
    mesh = nullptr;
}

int32_t MeshDrawNode::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    Mesh* drawn = GetMesh();
    if (drawn == nullptr)
        return -1;
    UploadMeshIfDirty(*drawn);
    // A node with a block of its own draws with it and is never merged with others.
    const uint32_t batchWord = RenderNodeBatchWord::Instanceable |
                               (propertyBlock == nullptr ? RenderNodeBatchWord::Batchable : 0u);
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [&](RenderNode& node, BlockBumpBuffer& allocator) {
                                return FillMeshDrawNode(node, allocator, *drawn, nullptr, GetInstanceId(), batchWord);
                            });
}

MeshDrawNode* CreateMeshDrawNode(const Matrix4x4f& localToWorld, Mesh* mesh, int32_t material, int32_t layer,
                                 uint32_t shadowCastingMode, bool receiveShadows, int32_t submesh, Camera* camera)
{
    OneFrameRendererList* list = nullptr;
    if (camera != nullptr)
        list = &camera->GetOneFrameRenderers();
    else if (RendererScene* scene = RendererScene::Get())
        list = &scene->GetOneFrameRenderers();
    // List and pool are both checked before an element is taken, so a draw with nowhere to go uses
    // no pool memory.
    void* element = list != nullptr && pool != nullptr ? pool->AllocateOne() : nullptr;
    if (element == nullptr)
        return nullptr;
    auto* node = new (element) MeshDrawNode(localToWorld, mesh, material, layer, submesh);
    node->SetShadowCastingMode(shadowCastingMode);
    // The last use of the node before Add, because a failed Add leaves the pointer dangling.
    node->SetReceiveShadows(receiveShadows);
    // A list that cannot grow deletes the node.
    return list->Add(*node, node->GetNodeLayer()) ? node : nullptr;
}
