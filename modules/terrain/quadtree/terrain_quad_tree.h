#pragma once
// TerrainQuadTree: the per-camera patch tree of one terrain. Every patch of every level of the
// heightmap is one node of a complete quadtree (level 0 finest, maxLevel the root). Each frame
// UpdateLOD chooses the drawn nodes (the leaves) from the camera and the pixel error, and
// BalanceAll makes neighbouring leaves differ by at most one level, across the borders of
// neighbour terrains too; EdgeMask then names the sides a leaf stitches towards a coarser
// neighbour (terrain_patch_index_cache.h).
//
// Node storage: all nodes of all levels in one array, level 0 first, rows of increasing y
// (the terrain's z), x fastest; the root last. Main thread only.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "modules/terrain/data/heightmap.h"
#include "objects/object_ref.h"

class TerrainData;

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

class TerrainQuadTree : public HeightmapNeighbourhood {
public:
    TerrainQuadTree(ObjectRef terrainData, const Vector3f& position);

    const Heightmap* GetHeightmap() const;
    int32_t MaxLevel() const { return maxLevel; }
    int32_t LodLimit() const { return lodLimit; }
    const std::vector<TerrainQuadTreeNode, StlAllocator<TerrainQuadTreeNode, Label62>>& Nodes() const { return nodes; }

    static int32_t NodeIndex(int32_t x, int32_t y, int32_t level, int32_t maxLevel);
    int32_t NodeIndex(int32_t x, int32_t y, int32_t level) const { return NodeIndex(x, y, level, maxLevel); }
    // The node at (x, y, level), one step into a neighbour terrain across a border; null when
    // there is none.
    TerrainQuadTreeNode* FindNode(int32_t x, int32_t y, int32_t level);
    TerrainQuadTreeNode* FindNodeWithOwner(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner);
    TerrainQuadTreeNode* Child(const TerrainQuadTreeNode& node, int32_t i);
    int32_t EdgeMask(const TerrainQuadTreeNode& node);

    void BuildNodes();
    // Reads maxLevel again and rebuilds every node (the heightmap's resolution changed).
    void Rebuild();
    void RefreshErrors();
    void RefreshBounds();
    void SetNeighbors(TerrainQuadTree* left, TerrainQuadTree* top, TerrainQuadTree* right, TerrainQuadTree* bottom);

    void UpdateLOD(const TerrainLodView& view, int32_t maxLod, float pixelError, float basemapDistance);
    void BalanceAll();

    // HeightmapNeighbourhood: the neighbour terrains' trees and this tree's heightmap.
    const HeightmapNeighbourhood* Neighbour(Side side) const override;
    const Heightmap* NeighbourHeightmap() const override { return GetHeightmap(); }

private:
    void ChooseLOD(TerrainQuadTreeNode& node);
    void SetSubtreeState(TerrainQuadTreeNode& node, int32_t state);
    void Balance(TerrainQuadTreeNode& node);
    void ForceSplit(TerrainQuadTreeNode& node);
    TerrainQuadTreeNode* FindSideNeighbour(const TerrainQuadTreeNode& node, int32_t side, TerrainQuadTree*& owner);
    float DistanceSquared(const TerrainQuadTreeNode& node) const;
    void MakeLeaf(TerrainQuadTreeNode& node);

    TerrainQuadTree* top = nullptr;
    TerrainQuadTree* right = nullptr;
    TerrainQuadTree* bottom = nullptr;
    TerrainQuadTree* left = nullptr;
    std::vector<TerrainQuadTreeNode, StlAllocator<TerrainQuadTreeNode, Label62>> nodes;
    int32_t maxLevel = 0;
    Vector3f position;
    Vector3f cameraPosition;
    int32_t lodLimit = 0;
    float lodScale = 0.0f;
    float basemapDistanceSquared = 0.0f;
    ObjectRef terrainData;
};
