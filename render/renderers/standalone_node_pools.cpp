/*
 * Two file-local pointers hold the block pools, both null until Create and again after Destroy.
 * The accessors return them as they stand, so a caller outside that span gets null.
 */
#include "render/renderers/standalone_node_pools.h"

#include "core/containers/block_pool.h"
#include "core/memory/labelled_new.h"
#include "render/renderers/batch_render_node.h"
#include "render/renderers/mesh_render_node.h"

namespace {

constexpr MemoryLabel PoolLabel = Label72;

BlockPool* meshNodes = nullptr;
BlockPool* batchNodes = nullptr;

// Takes the pointer by reference to leave it null, so a second Destroy does nothing and Create can
// build the pool again.
void DestroyPool(BlockPool*& pool)
{
    if (pool == nullptr)
        return;
    pool->FreeAllBlocks();
    DeleteLabelled(pool, PoolLabel);
    pool = nullptr;
}

}  // namespace

namespace StandaloneNodePools {

void Create()
{
    // Each pool is tested on its own, so a repeated Create keeps an existing pool.
    if (meshNodes == nullptr)
        meshNodes = NewLabelled<BlockPool>(PoolLabel, uint32_t(sizeof(MeshRenderNode)), BlockBytes, PoolLabel,
                                           uint32_t(alignof(MeshRenderNode)));
    if (batchNodes == nullptr)
        batchNodes = NewLabelled<BlockPool>(PoolLabel, uint32_t(sizeof(BatchRenderNode)), BlockBytes, PoolLabel,
                                            uint32_t(alignof(BatchRenderNode)));
}

void Destroy()
{
    DestroyPool(meshNodes);
    DestroyPool(batchNodes);
}

BlockPool* MeshNodes() { return meshNodes; }
BlockPool* BatchNodes() { return batchNodes; }

}  // namespace StandaloneNodePools
