#pragma once
// Physics3DQueryInterface: what code outside the 3D physics module asks of the 3D scene, through
// the slot of core/services/module_interface_slots.h (Get3DPhysicsQueryInterface). The module
// publishes it from its start-up to its shut-down; callers test the slot for null first.
//
// Particles come in the blocks of core/services/particle_query_blocks.h; each particle is swept
// as a sphere of its radius from its start to its end.
//
// Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/particle_query_blocks.h"

class Component;
class Entity;

// A 3D query hit, laid out as the module's own record: point, normal, triangle index (-1 off
// triangle meshes), distance, barycentric u and v, and the collider component hit.
struct Physics3DRayHit {
    float point[3];
    float normal[3];
    int32_t triangleIndex;
    float distance;
    float u;
    float v;
    Component* collider;
};

class Physics3DQueryInterface {
public:
    virtual ~Physics3DQueryInterface() = default;

    // The first non-trigger hit of each particle among the colliders near the batch (at most
    // maxCandidates of them; colliders on bodies only with includeDynamic), appended to hits.
    // distanceMode leaves out hits closer than a small distance.
    virtual void CollideParticlesWithWorld(const ParticleQueryBlock* blocks, uint32_t blockCount,
                                           uint32_t particleCount, DynamicArray<ParticleCollisionRecord>& hits,
                                           uint32_t layerMask, bool includeDynamic, int32_t maxCandidates,
                                           int32_t triggerMode, bool distanceMode) = 0;
    // Sets the result word of each lane (fillers too) whose sweep touches one of the colliders;
    // blocks near none are left as they are, so the caller clears them first.
    virtual void CollideParticlesWithColliders(TriggerQueryBlock* blocks, uint32_t blockCount,
                                               Component* const* colliders, int32_t colliderCount) = 0;
    virtual bool RaycastClosest(const float (&origin)[3], const float (&direction)[3], float maxDistance,
                                uint32_t layerMask, int32_t triggerMode, Physics3DRayHit& hit) = 0;
    // Appends every hit to hits, which it does not clear.
    virtual void RaycastEveryHit(const float (&origin)[3], const float (&direction)[3], float maxDistance,
                                 uint32_t layerMask, int32_t triggerMode, DynamicArray<Physics3DRayHit>& hits) = 0;
    // The entity of the hit collider's rigid body, else of the collider; null without a collider.
    virtual Entity* GetHitEntity(const Physics3DRayHit& hit) = 0;
};
