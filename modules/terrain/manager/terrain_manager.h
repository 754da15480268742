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
#include "math/aabb.h"

class Entity;
class Mesh;
class SharedMeshData;
class TerrainData;

class TerrainManager : public TerrainInterface {
public:
    // The terrain data behind object, or null when it is none.
    static TerrainData* AsTerrainData(NativeObject* object);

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

    // A new active entity named after the terrain component class, with a transform and a
    // terrain component using terrainData (null, or an object that is no terrain data, leaves
    // it without), and a terrain collider when the 3D physics module filled its terrain slot.
    // Null when no terrain component class is hooked in or the entity cannot be made.
    Entity* CreateTerrainObject(NativeObject* terrainData) const;
};
