#pragma once
// TerrainPhysicsInterface: the one operation that the 3D physics module offers the terrain
// module, through the terrain physics slot of core/services/module_interface_slots.h
// (GetTerrainPhysicsInterface). The physics module derives from it and fills the slot at its
// initialisation; an empty slot means terrains get no collider. Threads: main thread only.

class Entity;
class NativeObject;

class TerrainPhysicsInterface {
public:
    virtual ~TerrainPhysicsInterface() = default;

    // Gives a terrain entity that the terrain module made a terrain collider and, when
    // terrainData is not null, points the collider at it.
    virtual void AddToTerrainEntity(Entity& entity, NativeObject* terrainData)
    {
        (void)entity;
        (void)terrainData;
    }
};
