#pragma once
// Physics2DInterface: what the rest of the engine asks of the 2D physics module, through the
// 2D physics slot of core/services/module_interface_slots.h (Get2DPhysicsInterface). The
// module's world object derives from it and fills the slot at the module's initialisation;
// an empty slot means no 2D physics. The operations keep their slot order: the frame hooks
// call the first two, the script message marshalling the third, the particle module the
// particle operations.
//
// Components and hit records are the module's own types, incomplete here.
//
// Threads: main thread only, and never while the world steps.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/particle_query_blocks.h"

class Component;
class Entity;
struct QueryHit2D;
struct Vector2f;
struct Vector3f;

class Physics2DInterface {
public:
    virtual ~Physics2DInterface() = default;

    // Frame hook 41: one fixed step of the 2D world.
    virtual void FixedStep() = 0;
    // Frame hook 45: the interpolated or extrapolated poses after the fixed-step loop.
    virtual void InterpolateBodies() = 0;
    // The managed object for a script method's argument standing for a 2D collision record
    // that a message carries, or null.
    virtual void* CollisionScriptObject(const void* record) = 0;
    // The nearest 2D collider that a 3D ray meets at its depth (camera mouse events): true
    // with the hit when there is one.
    virtual bool IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                                QueryHit2D& hit) = 0;
    // The entity of a hit: the hit collider's attached rigid body's entity, else the
    // collider's.
    virtual Entity* GetHitEntity(const QueryHit2D& hit) = 0;
    // IntersectRay3D's hit as its entity (GetHitEntity), for callers that cannot hold the
    // module's hit record (camera ray queries); null when the ray meets nothing.
    virtual Entity* RaycastEntity(const Vector3f& origin, const Vector3f& direction, float distance,
                                  uint32_t layerMask) = 0;
    // Each particle of the blocks whose index is below endIndex swept as a circle of its radius
    // in the xy plane from its start towards its end, against the colliders of the layers in
    // layerMask: one record appended for its first hit.
    virtual void CollideParticles(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t endIndex,
                                  DynamicArray<ParticleCollisionRecord>& records, uint32_t layerMask) = 0;
    // For each id of a live object whose entity has a 2D collider, that entity's first
    // collider, in order; answers how many were written (at most count).
    virtual int32_t ResolveTriggerColliders(const int32_t* instanceIds, Component** outColliders, int32_t count) = 0;
    // Sets the result word of every lane of the blocks whose previous (x, y) lies inside one
    // of the given 2D colliders (as ResolveTriggerColliders gives them), or whose step from the
    // previous to the current (x, y) crosses one; never clears a word. No layer, depth or
    // trigger filter: the caller names the colliders.
    virtual void ParticleTriggerTest(TriggerQueryBlock* blocks, uint32_t blockCount, Component* const* colliders,
                                     int32_t count) = 0;
    // The velocity of a 2D rigid body component (zero without a body or when static).
    virtual void GetRigidBodyVelocity(Vector2f& out, Component& rigidBody) = 0;
    // Whether a 2D rigid body component's type is kinematic.
    virtual bool IsRigidBodyKinematic(Component& rigidBody) = 0;
};
