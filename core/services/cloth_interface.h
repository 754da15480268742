#pragma once
// ClothInterface: the cloth module as the 3D physics manager and the skinning code reach it
// (GetClothInterface of core/services/module_interface_slots.h). The module fills the slot at
// its initialisation and empties it at its shut-down; every caller tests the slot first. Core
// names no physics or render type: the cloth scene and cloths pass as opaque pointers.
//
// SkinnedClothRenderers: the skinned mesh renderers as the cloth module reaches them, through
// the slot below. The renderer that skins meshes fills it; an empty slot means no cloth can be
// made. A renderer is an opaque handle.
//
// Main thread only, except where an operation says otherwise.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Entity;
class Mesh;
class Transform;

class ClothInterface {
public:
    virtual ~ClothInterface() = default;
    // The cloth scene, made on first use (null without the SDK).
    virtual void* GetScene() = 0;
    // The physics gravity changed; the cloth scene follows when it exists.
    virtual void SetGravity(const float gravity[3]) = 0;
    // The skinning code hands a cloth its renderer's freshly skinned vertices: positions and
    // normals (or null) at a stride inside one vertex buffer; tangents are not used. With
    // writeBackNow the cloth writes its particles over them at once.
    virtual void OnSkinned(void* cloth, uint8_t* positions, uint8_t* normals, uint8_t* tangents, uint32_t stride,
                           bool writeBackNow) = 0;
    // Physics start-up: the cloth frame hook is installed.
    virtual void InitSdk() = 0;
    // A new physics scene: the cloth scene is forgotten without being released.
    virtual void ForgetScene() = 0;
    // The physics scene goes: the cloth scene is released.
    virtual void ReleaseScene() = 0;
};

class SkinnedClothRenderers {
public:
    using Renderer = void*;
    virtual ~SkinnedClothRenderers() = default;
    // The skinned mesh renderer on the entity, null when none.
    virtual Renderer Find(Entity& entity) = 0;
    virtual Mesh* GetMesh(Renderer renderer) = 0;
    // The renderer's actual root: its root bone when set, else its own transform.
    virtual Transform* GetRoot(Renderer renderer) = 0;
    // The cloth that overwrites the renderer's skinned vertices (null: none).
    virtual void SetCloth(Renderer renderer, void* cloth) = 0;
    virtual void* GetCloth(Renderer renderer) = 0;
    // The cloth pass: skins every renderer that has a cloth, hands each cloth its vertices
    // through ClothInterface::OnSkinned (writeBackNow false) once its skinning is done, and
    // appends the renderer to skinned.
    virtual void SkinForCloth(DynamicArray<Renderer>& skinned) = 0;
    // Uploads the vertices its cloth wrote and takes the cloth's bounds (centre, extents).
    virtual void UploadClothVertices(Renderer renderer, const float centre[3], const float extents[3]) = 0;
};

SkinnedClothRenderers* GetSkinnedClothRenderers();
void SetSkinnedClothRenderers(SkinnedClothRenderers* renderers);
