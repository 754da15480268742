#pragma once
// How terrain data reaches the terrain components of its users: the component's class, its
// two change handlers and the setter of its terrain data, which the terrain component fills
// when it registers (tests fill them with a component class of their own). Empty hooks: the
// users hear only the terrain-changed message, and no terrain object can be made. Main thread
// only.

#include <cstdint>

class Component;
class NativeObject;
struct TypeRecord;

struct TerrainComponentHooks {
    const TypeRecord* componentType = nullptr;
    void (*handleDataChange)(Component& terrain, uint32_t changeMask) = nullptr;
    void (*updateTreeInstance)(Component& terrain, int32_t instanceIndex) = nullptr;
    // terrainData is terrain data or null.
    void (*setTerrainData)(Component& terrain, NativeObject* terrainData) = nullptr;
};

void SetTerrainComponentHooks(const TerrainComponentHooks& hooks);
const TerrainComponentHooks& GetTerrainComponentHooks();
