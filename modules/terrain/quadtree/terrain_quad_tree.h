#pragma once
// TerrainQuadTree: the per-camera patch tree of one terrain. Every patch of every level of the
// heightmap is one node of a complete quadtree (level 0 finest, maxLevel the root). Each frame
// UpdateLOD chooses the drawn nodes (the leaves) from the camera and the pixel error, and
// BalanceAll makes neighbouring leaves differ by at most one level, across the borders of
// neighbour terrains too; EdgeMask then names the sides a leaf stitches towards a coarser
// neighbour (terrain_patch_index_cache.h).
//
// Node storage: all nodes of all levels in one array, level 0 first, rows of increasing y
// (the terrain's z), x fastest; the root last.
//
// A still view: every change that may touch a node's state, error or bounds takes a new
// version from one counter of the process (so no two trees, however made, share one). After
// the level choice and the balance of every tree of a pass, the pass marks each tree settled
// at its version. When a later pass gives every tree the inputs of its last level choice and
// the neighbours of its last balance, and no tree's version moved since it was settled, the
// level choice and the balance would give every state as it is, and the pass may skip both.
// Render likewise keeps the leaves and edge masks its walk found while neither the tree's
// version nor its neighbours and their versions changed, and then only draws those leaves.
//
// Buffers: a drawn leaf gets its vertex buffer (17 x 17 vertices: position, normal, two
// texture sets that share one place) and the shared index buffer of its edge mask when it is
// drawn (PrepareNodeBuffers). A leaf keeps its vertex buffer while it stays a leaf with
// unchanged heights; released vertex buffers go to a pool and are refilled before new ones
// are made. The 16 index buffers are made on first use. Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "modules/terrain/data/heightmap.h"
#include "objects/object_ref.h"

class Camera;
class Material;
class Mesh;
class PropertySheet;
class SharedMeshData;
class StandaloneNodeList;
class TerrainBufferHolder;
class TerrainData;
class Transform;
class VertexFormat;

// What the patches of one Render are drawn with: the camera whose node list takes them (null:
// the renderer scene's list, which every camera draws this frame), the layer, shadow casting,
// the reflection-probe usage (2 bits) and its anchor, and the materials: near leaves draw once
// per splat material in order, far ones once with the base-map material.
struct TerrainPatchParams {
    Camera* camera = nullptr;
    int32_t layer = 0;
    bool castShadows = true;
    uint32_t reflectionProbeUsage = 0;
    // Whose position (or reflection probe) the patches' probe lookups take; null: their bounds.
    const Transform* probeAnchor = nullptr;
    Material* const* splatMaterials = nullptr;
    uint32_t splatMaterialCount = 0;
    Material* baseMapMaterial = nullptr;
};

// What the level choice needs of a camera.
struct TerrainLodView {
    Vector3f position;
    float verticalFieldOfViewDegrees = 60.0f;
    float pixelHeight = 1.0f;  // of the camera's viewport
};

struct TerrainQuadTreeNode {
    enum State : int32_t { Inactive = 0, Split = 1, Leaf = 2 };
    static constexpr uint8_t NearFlag = 1;
    static constexpr uint8_t VerticesDirtyFlag = 2;
    static constexpr uint8_t IndicesDirtyFlag = 4;

    // The shared index buffer of the edge mask (not counted) and the node's own vertex buffer.
    TerrainBufferHolder* indexBuffer = nullptr;
    TerrainBufferHolder* vertexBuffer = nullptr;
    int32_t edgeMask = -1;
    float error = 0.0f;
    int32_t state = Inactive;
    int32_t previousState = Inactive;
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    AABB bounds;
    uint8_t flags = 0;
};

class TerrainQuadTree final : public HeightmapNeighbourhood {
public:
    static constexpr int32_t PatchVertexCount = Heightmap::PatchVertexCount;

    TerrainQuadTree(ObjectRef terrainData, const Vector3f& position);
    ~TerrainQuadTree();
    TerrainQuadTree(const TerrainQuadTree&) = delete;
    TerrainQuadTree& operator=(const TerrainQuadTree&) = delete;

    const Heightmap* GetHeightmap() const;
    int32_t MaxLevel() const { return maxLevel; }
    int32_t LodLimit() const { return lodLimit; }
    const std::vector<TerrainQuadTreeNode, StlAllocator<TerrainQuadTreeNode, Label62>>& Nodes() const { return nodes; }

    static int32_t NodeIndex(int32_t x, int32_t y, int32_t level, int32_t maxLevel);
    // The walk asks this for every node it visits: the level's first index comes from a table.
    int32_t NodeIndex(int32_t x, int32_t y, int32_t level) const
    {
        return levelStarts[size_t(level)] + y * (1 << (maxLevel - level)) + x;
    }
    // The node at (x, y, level), one step into a neighbour terrain across a border; null when
    // there is none.
    TerrainQuadTreeNode* FindNode(int32_t x, int32_t y, int32_t level);
    TerrainQuadTreeNode* FindNodeWithOwner(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner);
    // Child i of the node (x from i's low bit, y from its high bit); null on level 0.
    TerrainQuadTreeNode* Child(const TerrainQuadTreeNode& node, int32_t i)
    {
        if (node.level == 0)
            return nullptr;
        const int32_t first = NodeIndex(2 * node.x, 2 * node.y, node.level - 1);
        return &nodes[size_t(first + (i >> 1) * (2 << (maxLevel - node.level)) + (i & 1))];
    }
    int32_t EdgeMask(const TerrainQuadTreeNode& node);

    void BuildNodes();
    // Reads maxLevel again and rebuilds every node (the heightmap's resolution changed).
    void Rebuild();
    void RefreshErrors();
    void RefreshBounds();
    void SetNeighbors(TerrainQuadTree* left, TerrainQuadTree* top, TerrainQuadTree* right, TerrainQuadTree* bottom);

    void UpdateLOD(const TerrainLodView& view, int32_t maxLod, float pixelError, float basemapDistance);
    void BalanceAll();
    // Whether the last UpdateLOD took exactly these inputs, the last SetNeighbors these trees
    // (left, top, right, bottom), and neither this tree nor a neighbour changed since it was
    // last settled. Inputs that are not numbers never match.
    bool IsSettled(const TerrainLodView& view, int32_t maxLod, float pixelError, float basemapDistance,
                   TerrainQuadTree* const (&sides)[4]) const;
    // After the balance of every tree of a pass.
    void MarkSettled() { settledVersion = stateVersion; }
    // After UpdateLOD and BalanceAll: every leaf drawn as patch nodes in the camera's node
    // list, and the buffers of nodes that stopped being leaves released. Nothing without a
    // camera, a heightmap, or a heightmap of zero width or depth.
    void Render(const TerrainPatchParams& params);

    // ---- buffers
    // The node's vertex and index buffers made or refreshed as its dirty bits and the device
    // ask; false when a buffer cannot be had.
    bool PrepareNodeBuffers(TerrainQuadTreeNode& node);
    // A vertex buffer holder (from the pool, else new) filled with the patch's vertices.
    TerrainBufferHolder* FillVertexBuffer(int32_t x, int32_t y, int32_t level);
    // The mask's shared index buffer, made and filled on first use and after a loss.
    TerrainBufferHolder* GetIndexBuffer(int32_t edgeMask);
    void ReleaseNodeMesh(TerrainQuadTreeNode& node);
    void ReleaseSubtree(TerrainQuadTreeNode& node);
    // For a device reset: every buffer released, every node marked for a refill.
    void ReleaseAllBuffers();
    VertexFormat* GetVertexFormat();
    const ChannelInfo (&Layout() const)[VertexChannel::Count] { return layout; }
    int32_t Stride() const { return stride; }
    uint32_t PooledBufferCount() const { return bufferPool.Size(); }
    // Write access: the tree counts it as a change.
    TerrainQuadTreeNode& NodeAt(int32_t x, int32_t y, int32_t level)
    {
        TouchStates();
        return nodes[size_t(NodeIndex(x, y, level))];
    }

    // ---- patch geometry for other modules
    // A run-time mesh of the patch (terrain-local, the mask-15 strip), uploaded; null when no
    // mesh can be made.
    Mesh* CreatePatchMesh(int32_t x, int32_t y, int32_t level, const char* name);
    // One mesh per level-0 patch, rows of y, x fastest, each named after the terrain data and
    // the patch.
    void CreatePatchMeshes(DynamicArray<Mesh*>& out);
    // Positions only (terrain-local x, height, z), the mask-15 strip and one strip submesh
    // with the given bounds; the caller holds the one reference. Null when memory runs out.
    SharedMeshData* CreatePatchMeshData(int32_t x, int32_t y, int32_t level, const AABB& bounds);
    // The patch mesh data of every level-0 patch whose bounds overlap box strictly on all
    // three axes, rows of y, x fastest.
    void CollectPatchMeshData(DynamicArray<SharedMeshData*>& out, const AABB& box);

    // What the terrain hands its patches: its splat property sheet (not owned), its lightmap
    // indices (baked, realtime; 0xFFFF none) and the two lightmap scale-offsets.
    PropertySheet* splatPropertySheet = nullptr;
    uint16_t lightmapSlots[2] = {0xFFFF, 0xFFFF};
    Vector4f lightmapTransforms[2] = {{1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};

    // HeightmapNeighbourhood: the neighbour terrains' trees and this tree's heightmap.
    const HeightmapNeighbourhood* Neighbour(Side side) const override;
    const Heightmap* NeighbourHeightmap() const override { return GetHeightmap(); }

private:
    void UpdateNode(TerrainQuadTreeNode& node, const TerrainPatchParams& params, const Matrix4x4f& placement,
                    float pendingError, StandaloneNodeList& list);
    // A leaf's draws: once per splat material when near, else once with the base map.
    void DrawLeaf(TerrainQuadTreeNode& node, const TerrainPatchParams& params, const Matrix4x4f& placement,
                  float pendingError, StandaloneNodeList& list);
    void DrawPatch(TerrainQuadTreeNode& node, Material* material, const TerrainPatchParams& params,
                   const Matrix4x4f& placement, StandaloneNodeList& list);
    void ChooseLOD(TerrainQuadTreeNode& node);
    void DeactivateSubtree(TerrainQuadTreeNode& node);
    void Balance(TerrainQuadTreeNode& node);
    void ForceSplit(TerrainQuadTreeNode& node);
    // Side 0 left, 1 right, 2 top, 3 bottom. Inside this tree the neighbour is one step along
    // the node's row or one row away; only a border node looks across into a neighbour tree.
    TerrainQuadTreeNode* FindSideNeighbour(const TerrainQuadTreeNode& node, int32_t side, TerrainQuadTree*& owner)
    {
        static constexpr int32_t dx[4] = {-1, 1, 0, 0};
        static constexpr int32_t dy[4] = {0, 0, 1, -1};
        const int32_t x = node.x + dx[side];
        const int32_t y = node.y + dy[side];
        const int32_t n = 1 << (maxLevel - node.level);
        if (x < 0 || x >= n || y < 0 || y >= n)
            return FindNodeWithOwner(x, y, node.level, owner);
        owner = this;
        return &nodes[size_t(&node - nodes.data()) + size_t(dx[side] + dy[side] * n)];
    }
    float DistanceSquared(const TerrainQuadTreeNode& node) const;
    void MakeLeaf(TerrainQuadTreeNode& node) { MakeLeaf(node, DistanceSquared(node)); }
    void MakeLeaf(TerrainQuadTreeNode& node, float distanceSquared);
    void TouchStates();
    bool IsUnchanged() const { return stateVersion == settledVersion; }
    // Whether the edge masks of the last Render still hold.
    bool EdgeMasksHold() const;
    void BuildLevelStarts();
    void BuildVertexLayout();
    void PoolVertexBuffer(TerrainQuadTreeNode& node);

    TerrainQuadTree* top = nullptr;
    TerrainQuadTree* right = nullptr;
    TerrainQuadTree* bottom = nullptr;
    TerrainQuadTree* left = nullptr;
    std::vector<TerrainQuadTreeNode, StlAllocator<TerrainQuadTreeNode, Label62>> nodes;
    // The index of each level's first node, for levels 0 to maxLevel.
    std::vector<int32_t, StlAllocator<int32_t, Label62>> levelStarts;
    int32_t maxLevel = 0;
    Vector3f position;
    Vector3f cameraPosition;
    int32_t lodLimit = 0;
    float lodScale = 0.0f;
    float basemapDistanceSquared = 0.0f;
    ObjectRef terrainData;
    DynamicArray<TerrainBufferHolder*> bufferPool{Label62};
    TerrainBufferHolder* indexBuffers[16] = {};
    ChannelInfo layout[VertexChannel::Count] = {};
    VertexFormat* vertexFormat = nullptr;
    int32_t stride = 0;
    // Still-view bookkeeping (see the top of this file).
    uint64_t stateVersion = 0;
    uint64_t settledVersion = ~uint64_t(0);
    TerrainLodView lodView;
    int32_t lodRequest = 0;
    float lodPixelError = 0.0f;
    float lodBasemapDistance = 0.0f;
    uint64_t maskVersion = ~uint64_t(0);
    // The leaves the last walk of Render drew, in its order (indices into nodes).
    DynamicArray<int32_t> drawnLeaves{Label62};
    TerrainQuadTree* maskSides[4] = {};
    uint64_t maskSideVersions[4] = {};
};
