#pragma once
// TerrainInterface: what the terrain module offers the modules below and beside it, through
// the terrain slot of core/services/module_interface_slots.h. The terrain module's manager
// derives from it and fills the slot at its initialisation; an empty slot means no terrain
// service (callers then get no terrain heights).
//
// Threads: SampleHeight is called from job threads (the crowd's height snap) while the main
// thread waits for them; an implementation reads its terrains only.

#include <cstdint>

class Camera;
class LodGroupManager;
class NativeObject;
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
};
