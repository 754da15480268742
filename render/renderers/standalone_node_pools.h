#pragma once
// The fixed-size pools of the pooled standalone nodes: one of MeshRenderNode and one of
// BatchRenderNode elements (BlockPool under Label72). Create makes both (the render start-up),
// Destroy frees their blocks and then the pool objects (its stop); every node taken from them
// must be given back first. Without the pools the nodes cannot be made. Main thread.

#include <cstdint>

class BlockPool;

namespace StandaloneNodePools {

// Bytes of each pool's blocks.
inline constexpr uint32_t BlockBytes = 16384;

void Create();
void Destroy();
BlockPool* MeshNodes();
BlockPool* BatchNodes();

}  // namespace StandaloneNodePools
