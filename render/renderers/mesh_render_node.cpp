/*
 * Pools standalone nodes that share ownership of a mesh's geometry: Create constructs one in pool
 * memory, Setup takes a reference on the geometry, and the destructor run by Destroy gives it
 * back.
 */
#include "render/renderers/mesh_render_node.h"

#include <new>

#include "core/containers/block_pool.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "render/renderers/standalone_node_pools.h"

MeshRenderNode* MeshRenderNode::Create()
{
    BlockPool* pool = StandaloneNodePools::MeshNodes();
    void* element = pool != nullptr ? pool->Allocate(uint32_t(sizeof(MeshRenderNode))) : nullptr;
    return element != nullptr ? new (element) MeshRenderNode() : nullptr;
}

void MeshRenderNode::Destroy(MeshRenderNode* node)
{
    if (node == nullptr)
        return;
    // Placement new built the node, so its destructor is called by hand before the memory returns
    // to the pool.
    node->~MeshRenderNode();
    StandaloneNodePools::MeshNodes()->Free(node);
}

MeshRenderNode::~MeshRenderNode()
{
    if (meshData != nullptr)
        meshData->Release();
}

void MeshRenderNode::Setup(const Matrix4x4f& matrix, SharedMeshData* mesh, const AABB& localBounds,
                           Material* material, int32_t layer, uint32_t shadowMode, uint8_t receiveShadows,
                           int32_t nodeSubmesh)
{
    if (mesh != nullptr) {
        // Retained before the old data is released, so setting up again with the same mesh cannot
        // drop its last reference in between.
        mesh->Retain();
        if (meshData != nullptr)
            meshData->Release();
        meshData = mesh;
        if (nodeSubmesh < 0 || uint32_t(nodeSubmesh) >= mesh->GetSubMeshCount())
            nodeSubmesh = 0;
    }
    submesh = nodeSubmesh;
    StandaloneRenderNode::Setup(matrix, localBounds, material, layer, shadowMode, receiveShadows);
}
