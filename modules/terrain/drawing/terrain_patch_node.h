#pragma once
// TerrainPatchNode: one drawn heightmap patch of a terrain's quadtree, as a standalone render
// node from the module's block pool. It records the quadtree and the patch's node, enters a
// frame's node list like a renderer (AddToRenderList), and draws the patch's vertex and index
// buffers with one indexed draw of its own. Each listed node holds one reference on both
// buffers until the frame's clean-up, so a patch the quadtree rebuilds meanwhile keeps the
// buffers its draw reads.
//
// The pool (elements label 62, alignment 16; the pool object label 72) lives between the
// module's initialise and shut-down; without it no node can be made. Main thread, except the
// draw, which only reads the frame data and the two buffers.

#include <cstdint>

#include "math/vector4.h"
#include "render/renderers/standalone_render_node.h"

class BlockPool;
class RenderNodeQueue;
class TerrainBufferHolder;
class TerrainQuadTree;
class VertexFormat;
struct RenderNode;
struct ShaderPassBoundState;
struct TerrainQuadTreeNode;

// What a listed patch keeps for its draw, in the frame's bytes.
struct TerrainPatchDrawData {
    VertexFormat* format = nullptr;
    TerrainBufferHolder* vertexBuffer = nullptr;
    TerrainBufferHolder* indexBuffer = nullptr;
    uint32_t stride = 0;
    uint32_t indexCount = 0;
};

class TerrainPatchNode final : public StandaloneRenderNode {
public:
    static void CreatePool();
    static void DestroyPool();
    static BlockPool* Pool();
    // A node from the pool, with no quadtree and no patch; null without the pool.
    static TerrainPatchNode* Create();
    // The node torn down; with free set its element goes back to the pool.
    static void Destroy(TerrainPatchNode* node, bool free);
    // A camera's node list deletes the nodes it was given: the element goes back to the pool.
    static void operator delete(void* element);

    // probeUsage: the 2-bit reflection-probe usage of the node's flag word; probeAnchorId: the
    // instance id of the transform the probe lookups start from, 0 for none.
    void Bind(TerrainQuadTree* quadTree, TerrainQuadTreeNode* patch, uint32_t probeUsage, int32_t probeAnchorId);
    void SetLightmap(uint16_t index, const Vector4f& transform, int32_t slot);
    // The patch's buffers brought up to date and the frame's node built; its index, or -1
    // without a quadtree, a patch, its buffers or frame memory.
    int32_t AddToRenderList(RenderNodeQueue& queue) override;

    TerrainQuadTree* GetQuadTree() const { return quadTree; }
    TerrainQuadTreeNode* GetPatch() const { return patch; }
    int32_t GetProbeAnchorId() const { return probeAnchorId; }

    static void Draw(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh);
    static void Cleanup(RenderNode& node);

private:
    TerrainPatchNode() = default;

    TerrainQuadTree* quadTree = nullptr;
    TerrainQuadTreeNode* patch = nullptr;
    int32_t probeAnchorId = 0;
};
