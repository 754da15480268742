#pragma once
// TreeRenderer: the trees of one terrain drawn for one camera. Mesh-tree instances sit in a
// cell tree (tree_cell_tree.h); each frame Render culls it by squared horizontal distance:
// trees within the cross-fade end are mesh trees (meshList, with their fade in meshTreeDraws;
// their per-instance renderers take the frame's values), trees beyond it up to the tree distance are
// billboards, a whole far cell as one kept mesh and the far trees of partly near cells in
// batch meshes refilled every frame, far to near. The billboard pictures come from the
// renderer's atlas (tree_billboard_atlas.h).
//
// Owns: the cell tree and its meshes, the batch meshes, the billboard material and its sheet,
// the atlas, and the per-instance renderers (tree_instance_renderers.h), which Render
// refreshes and whose mesh trees it hands their fade, colour, scale, facing and wind. The
// database belongs to the terrain data; the renderer copies what it reads of each prototype
// record (TreeDrawPrototype) when it is made or rebuilds its cells. A renderer made from a
// database without a usable prototype stays inert (every call returns).
//
// Main thread, inside the terrain's per-camera render.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/shaders/property_sheet.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "modules/terrain/trees/tree_billboards.h"
#include "modules/terrain/trees/tree_cell_tree.h"
#include "modules/terrain/trees/tree_draw_prototype.h"
#include "modules/terrain/trees/tree_instance_renderers.h"
#include "objects/object_ref.h"

class Camera;
class Light;
class Material;
class TreeBillboardAtlas;
class TreeDatabase;
struct TreeRendererSlot;

namespace TreeRendererNames {
constexpr const char* BillboardShader = "Hidden/TerrainEngine/BillboardTree";
constexpr const char* FallbackShader = "Diffuse";
constexpr const char* BillboardTexture = "_MainTex";
constexpr const char* LightDirections = "_TerrainTreeLightDirections";
constexpr const char* LightColors = "_TerrainTreeLightColors";
// The five per-camera billboard values.
constexpr const char* AtlasAxisA = "_TreeBillboardCameraRight";
constexpr const char* AtlasAxisB = "_TreeBillboardCameraUp";
constexpr const char* AtlasAxisC = "_TreeBillboardCameraFront";
constexpr const char* CameraPosition = "_TreeBillboardCameraPos";
constexpr const char* Distances = "_TreeBillboardDistances";
constexpr const char* BillboardMeshName = "TreeBillboardCell";
constexpr const char* BatchMeshName = "TreeBillboardBatch";
}  // namespace TreeRendererNames

// Where one near mesh tree stands in the cross-fade this frame (its renderer holds the rest of
// its values).
struct TreeMeshTreeDraw {
    int32_t instance;
    // Smoothstep of the position within the cross-fade (1 nearest).
    float c;
    // Opaque (casts and receives shadows) for c >= 1; the shader's fade value is in its renderer.
    bool opaque;
};

// A far tree of a near cell as the traversal found it: its index and its scratch distance.
struct TreeBillboardKey {
    float distance;
    int32_t index;
};

class TreeRenderer {
public:
    static constexpr int32_t LeafSize = 500;
    static constexpr int32_t MaxLights = 4;
    // The fade value of a tree at the far end of the cross-fade.
    static constexpr float MinimumFade = 0.0f;
    // A cross-fade shorter than this counts as none.
    static constexpr float ZeroFadeTolerance = 1e-5f;

    TreeRenderer(TreeDatabase* database, const Vector3f& terrainSize, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The per-frame entry. lights: the layer's directional lights (the first MaxLights used).
    // The distances are in world units.
    void Render(Camera& camera, Light* const* lights, uint32_t lightCount, float treeDistance,
                float billboardDistance, float crossFadeLength, int32_t layer);
    // The cells built again from the database with leafSize, every billboard mesh dropped.
    void RebuildCells(int32_t leafSize);
    // Every visible cell's mesh and the batch meshes destroyed, visibleCells emptied.
    void DropBillboardMeshes();
    // The database's new last instance: its renderers, and a mesh tree joins the cells (which
    // are built again, every billboard mesh dropped, when its leaf is full).
    void AddInstance();
    // Instance k's scales, rotation or colours changed.
    void UpdateInstance(int32_t k);
    // The terrain's baked light probes for the instance renderers.
    void SetLightingIndexRange(int32_t base, int32_t count);
    // The renderers of this frame's mesh trees and every LOD-group renderer, with their boxes.
    void CollectRenderers(DynamicArray<TreeRendererSlot>& slots, DynamicArray<AABB>& boxes);
    // The bend matrix and the wind vector of a mesh tree at box: the zones' wind at the box
    // (x, y, z, strength) leans it by bend (0: the identity), swaying with time.
    static void ComputeWind(const AABB& box, float bend, float time, Matrix4x4f& bendMatrix, Vector4f& wind);
    void SetLodBiasFactor(float factor) { lodBiasFactor = factor; }
    float GetLodBiasFactor() const { return lodBiasFactor; }
    // The renderers that stand for the instances in the render pipeline (null while inert).
    TreeInstanceRenderers* GetInstanceRenderers() const { return instanceRenderers; }

    bool IsInert() const { return database == nullptr; }
    const TreeCell* GetRootCell() const { return rootCell; }
    const DynamicArray<int32_t>& GetMeshList() const { return meshList; }
    const DynamicArray<TreeCell*>& GetVisibleCells() const { return visibleCells; }
    const DynamicArray<TreeMeshTreeDraw>& GetMeshTreeDraws() const { return meshTreeDraws; }
    // The batch meshes drawn last frame, far first (null for one destroyed meanwhile).
    uint32_t GetBatchCount() const { return batchesDrawn; }
    Mesh* GetBatchMesh(uint32_t index) const;
    TreeBillboardAtlas* GetAtlas() const { return atlas; }
    Material* GetBillboardMaterial() const;
    const PropertySheet& GetBillboardProperties() const { return billboardProperties; }
    const TreeDrawSource& GetSource() const { return source; }
    int32_t GetColorSpace() const { return colorSpace; }

    // The billboard order of a far-away-first sort: by scratch distance, largest first. Each
    // index is sorted beside its distance, so that the comparisons read the keys in place
    // instead of two instances each, scattered over the database; the sort makes the same
    // comparisons as on the bare indices, so the order (ties too) is the one std::sort gives
    // them.
    static void SortFarToNear(TreeBillboardKey* keys, uint32_t count);

private:
    // The prototype copies and the source refreshed from the database.
    void RefreshSource();
    void Traverse(TreeCell& node, const Vector3f& cam, float maxSq, float billboardSq, const struct Plane* planes,
                  DynamicArray<TreeBillboardKey>& billboards);
    void UseCellBillboards(TreeCell& cell, const Vector3f& cam, const struct Plane* planes,
                           DynamicArray<TreeBillboardKey>& billboards);
    // False when the mesh could not be filled: it is left empty and is not drawn.
    bool FillBillboards(Mesh& mesh, const int32_t* indices, uint32_t count, bool withIndices);
    void OrderCell(TreeCell& cell, int32_t region);
    void SetLights(Light* const* lights, uint32_t lightCount);
    void SetBillboardProperties(Camera& camera, float treeDistanceSq);
    void DrawBillboardMesh(Camera& camera, Mesh& mesh, int32_t layer);
    void DrawBatches(Camera& camera, const DynamicArray<int32_t>& billboards, int32_t layer);
    // Each mesh tree's fade and values, handed to its renderer as they are made.
    void ComputeMeshTreeDraws(const Vector3f& forward, float fadeEnd, float fade);

    TreeDatabase* database = nullptr;
    ObjectRef billboardMaterial;
    PropertySheet billboardProperties{Label62};
    Vector3f terrainSize{0.0f, 0.0f, 0.0f};
    Vector3f terrainPosition{0.0f, 0.0f, 0.0f};
    TreeCell* rootCell = nullptr;
    // The instance count the cells were built or last extended for.
    uint32_t cellInstanceCount = 0;
    // Split at TreeBillboards::MaxQuadsPerMesh quads: one mesh per 16384 far trees.
    DynamicArray<ObjectRef> batchMeshes{Label62};
    uint32_t batchesDrawn = 0;
    DynamicArray<int32_t> meshList{Label62};
    DynamicArray<TreeCell*> visibleCells{Label62};
    DynamicArray<TreeMeshTreeDraw> meshTreeDraws{Label62};
    // One bit per instance: this frame's mesh trees, to list them in instance order.
    DynamicArray<uint64_t> meshTreeMarks{Label62};
    TreeBillboardAtlas* atlas = nullptr;
    int32_t colorSpace = 0;
    float lodBiasFactor = 1.0f;
    TreeInstanceRenderers* instanceRenderers = nullptr;
    // Set by RebuildCells: the instance renderers are made again before the next frame.
    bool rebuildPending = false;
    DynamicArray<TreeDrawPrototype> prototypes{Label62};
    TreeDrawSource source;
};
