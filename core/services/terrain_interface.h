#pragma once
// TerrainInterface: what the terrain module offers the modules below and beside it, through
// the terrain slot of core/services/module_interface_slots.h. The terrain module's manager
// derives from it and fills the slot at its initialisation; an empty slot means no terrain
// service (callers then get no terrain heights).
//
// Threads: SampleHeight is called from job threads (the crowd's height snap) while the main
// thread waits for them; an implementation reads its terrains only.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Camera;
class LodGroupManager;
class NativeObject;
struct AABB;
struct CullingParameters;
struct RendererSceneEntry;
struct Vector3f;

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
};
