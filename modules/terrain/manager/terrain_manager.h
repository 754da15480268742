#pragma once
// TerrainManager: the terrain module's side of the terrain slot (core/services/
// terrain_interface.h). Through it the navigation height snap samples terrain heights and the
// 3D physics terrain collider reaches a terrain data asset's height field, its size and scale,
// its user list and its trees. Created by the module's initialise callback, destroyed at its
// shut-down; the slot is empty outside that time.
//
// Every operation that takes terrain data checks first that the object is terrain data; a
// null or other object gets false or nothing, without a report.
//
// Threads: SampleHeight runs on job threads while the main thread waits; it only reads
// heightmaps. The rest runs on the main thread.

#include "core/containers/dynamic_array.h"
#include "core/services/terrain_interface.h"
#include "modules/terrain/trees/tree_instance_renderers.h"
#include "math/aabb.h"

class Entity;
class LodGroupManager;
class Mesh;
class SharedMeshData;
class Terrain;
class TerrainData;
class TreeRenderer;
struct RenderableList;
struct VisibleIndexList;

class TerrainManager : public TerrainInterface {
public:
    // The terrain data behind object, or null when it is none.
    static TerrainData* AsTerrainData(NativeObject* object);
    // The layer a terrain draws in: its entity's, 0 without one.
    static int32_t LayerOf(const Terrain& terrain);

    bool SampleHeight(NativeObject* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPoint,
                      float& outHeight) const override;
    PhysicsShapeHandle GetHeightField(NativeObject* terrainData) override;
    bool GetHeightmapSize(NativeObject* terrainData, Vector3f& outSize) const override;
    bool GetHeightmapScale(NativeObject* terrainData, Vector3f& outScale) const override;
    void LinkHeightFieldUser(NativeObject* terrainData, HeightFieldUser& user) override;
    bool GetTreeView(NativeObject* terrainData, TerrainTreeView& out) const override;

    // Patch geometry through a quadtree made for the call: one named mesh per level-0 patch,
    // or the positions-only mesh data of the level-0 patches overlapping box.
    bool CreatePatchMeshes(NativeObject* terrainData, const Vector3f& terrainPosition, DynamicArray<Mesh*>& out) const;
    bool CollectPatchMeshData(NativeObject* terrainData, const Vector3f& terrainPosition,
                              DynamicArray<SharedMeshData*>& out, const AABB& box) const;

    // ---- The active terrains, in the order they were enabled
    // Appends terrain unless it is listed already.
    void AddTerrain(Terrain& terrain);
    // Removes its first occurrence; an absent terrain changes nothing.
    void RemoveTerrain(Terrain& terrain);
    Terrain* GetFirstTerrain() const { return terrains.Empty() ? nullptr : terrains[0]; }
    const DynamicArray<Terrain*>& GetTerrains() const { return terrains; }

    // ---- The per-camera pass
    // For every active terrain whose layer is in cullingMask: renderer sets dropped when it
    // moved or they idled, its changes applied, its set for the camera made, its base maps
    // refreshed and its patches chosen; then every chosen tree meets its neighbours' trees and
    // all of them are balanced; then each draws its heightmap patches into the camera's
    // standalone node list and its details when its detail distance passes the minimum. A
    // terrain without data, without a set or with a heightmap of zero width or depth is skipped.
    void RenderAll(Camera& camera, uint32_t cullingMask);
    // The camera's culling runs the pass.
    void CullForCamera(Camera* camera, CullingParameters& parameters) override;

    // ---- Trees in the render pipeline
    // The tree renderers of every terrain that draws trees and has a set for the camera (none
    // is made here): this frame's near mesh trees and every LOD-group renderer, one scene entry
    // and one box each, in order; the visited marks cleared, one per entry.
    void FillRenderableList(Camera* camera, DynamicArray<RendererSceneEntry>& entries,
                            DynamicArray<AABB>& bounds) override;
    // Each such terrain's tree LOD registry at its id in the list (ids outside it are skipped).
    void FillLodManagers(const Camera* camera, LodGroupManager** list, uint32_t count) const override;
    // The camera's visible terrain entries take their wind sheets, each renderer once
    // (GlobalCallbacks list 35, registered while the manager lives).
    static void PrepareTreeNodes(const VisibleIndexList* visibleLists, const RenderableList* renderableLists);
    const DynamicArray<TreeRendererSlot>& GetCollectedTreeSlots() const { return treeSlots; }
    const DynamicArray<uint8_t>& GetTreeRendererVisited() const { return treeRendererVisited; }

    TerrainManager();
    ~TerrainManager() override;
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // ---- Lightmap indices
    // Every active terrain's baked index at or above bakedFrom, and its realtime index at or
    // above realtimeFrom, grows by the delta (16-bit wrap); 0xFFFE and 0xFFFF stay.
    void ShiftLightmapIndices(int32_t bakedFrom, int32_t bakedDelta, int32_t realtimeFrom, int32_t realtimeDelta);
    // For the scene's objects (entries of three ints, the instance id second), those that are
    // live terrain components: the offsets added to the indices below 0xFFFE (16-bit wrap).
    void OffsetLightmapIndices(const int32_t (*objectEntries)[3], uint32_t entryCount, int32_t bakedOffset,
                               int32_t realtimeOffset);
    // Every terrain component in memory that was not loaded from a file, active or not: no
    // lightmaps, identity transforms.
    void ResetRuntimeLightmaps();
    // For a device reset: every buffer of every quadtree of every active terrain.
    void ReleaseAllBuffers();

    // A new active entity named after the terrain component class, with a transform and a
    // terrain component using terrainData (null, or an object that is no terrain data, leaves
    // it without), and a terrain collider when the 3D physics module filled its terrain slot.
    // Null when no terrain component class is hooked in or the entity cannot be made.
    Entity* CreateTerrainObject(NativeObject* terrainData) const;

private:
    // The per-camera tree step of RenderAll: light-probe range, directional lights, draw.
    void RenderTrees(Terrain& terrain, TreeRenderer& trees, Camera& camera);

    DynamicArray<Terrain*> terrains{Label62};
    // The last FillRenderableList's slots, parallel to its entries, and their visited marks.
    DynamicArray<TreeRendererSlot> treeSlots{Label62};
    DynamicArray<uint8_t> treeRendererVisited{Label62};
};
