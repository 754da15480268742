#pragma once
// TerrainInterface: what the terrain module offers the modules below and beside it, through
// the terrain slot of core/services/module_interface_slots.h. The terrain module's manager
// derives from it and fills the slot at its initialisation; an empty slot means no terrain
// service (callers then get no terrain heights).
//
// Threads: SampleHeight is called from job threads (the crowd's height snap) while the main
// thread waits for them; an implementation reads its terrains only. The height-field and tree
// operations are main thread only.
//
// The 3D physics terrain collider reaches terrains only through this interface: the height
// field of a terrain data asset's heightmap, its size and scale, its user list, and a read-only
// view of its trees.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/physics3d_module_interface.h"

class HeightFieldUser;
struct TreePlacement;

class Camera;
class LodGroupManager;
class NativeObject;
struct AABB;
struct CullingParameters;
struct RendererSceneEntry;
struct Vector3f;

// The normaliser of a heightmap's 16-bit samples: a normalised height is sample / N, and
// samples lie in 0..N. The physics height field's height scale is the heightmap's height
// scale divided by it.
constexpr float TerrainHeightSampleNormaliser = 32766.0f;

// The trees of a terrain data asset, valid until its trees next change.
struct TerrainTreeView {
    const int32_t* prototypeTemplateIds = nullptr;  // instance id of each prototype's template, 0 for none
    uint32_t prototypeCount = 0;
    const TreePlacement* instances = nullptr;
    uint32_t instanceCount = 0;
};

class TerrainInterface {
public:
    virtual ~TerrainInterface() = default;

    // The surface height of terrainData, placed at terrainPosition, under the x and z of
    // worldPoint, in outHeight (world units). terrainData is null for a terrain that is not
    // loaded. False when no height can be given there; outHeight is then unspecified.
    virtual bool SampleHeight(NativeObject* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPoint,
                              float& outHeight) const = 0;

    // Stores the terrain's own LOD managers (of its tree prototypes) for the camera at their ids
    // in the list of count entries; a terrain without such managers stores nothing.
    virtual void FillLodManagers(const Camera* camera, LodGroupManager** list, uint32_t count) const
    {
        (void)camera;
        (void)list;
        (void)count;
    }

    // The camera's culling hook, on the main thread before its cull reads any list; called only
    // for a camera whose culling mask is not 0. A terrain without one does nothing.
    virtual void CullForCamera(Camera* /*camera*/, CullingParameters& /*parameters*/) {}
    // The terrain's renderers for the camera's cull: one scene entry and one bounds box each, in
    // the camera's per-frame arrays. A terrain without renderers leaves both empty.
    virtual void FillRenderableList(Camera* /*camera*/, DynamicArray<RendererSceneEntry>& /*entries*/,
                                    DynamicArray<AABB>& /*bounds*/)
    {
    }

    // The physics height field of terrainData's heightmap, created on the first request; 0 when
    // terrainData is not terrain data or no height field can be made (no physics module).
    virtual PhysicsShapeHandle GetHeightField(NativeObject* terrainData)
    {
        (void)terrainData;
        return 0;
    }
    // The heightmap's world size (x, height, z), and its scale (x and z: world distance between
    // samples; y: world height of the normalised height 1); false, the output untouched, when
    // terrainData is not terrain data.
    virtual bool GetHeightmapSize(NativeObject* terrainData, Vector3f& outSize) const
    {
        (void)terrainData;
        (void)outSize;
        return false;
    }
    virtual bool GetHeightmapScale(NativeObject* terrainData, Vector3f& outScale) const
    {
        (void)terrainData;
        (void)outScale;
        return false;
    }
    // Links user into the user list of terrainData's heightmap (moving it from any other list),
    // so it hears RefreshShape (false) after every change of the height field. Nothing when
    // terrainData is not terrain data.
    virtual void LinkHeightFieldUser(NativeObject* terrainData, HeightFieldUser& user)
    {
        (void)terrainData;
        (void)user;
    }
    // The tree prototypes' template ids and the tree instances of terrainData; false, out
    // untouched, when terrainData is not terrain data.
    virtual bool GetTreeView(NativeObject* terrainData, TerrainTreeView& out) const
    {
        (void)terrainData;
        (void)out;
        return false;
    }
};
