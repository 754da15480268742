#pragma once
// Physics2DInterface: what the rest of the engine asks of the 2D physics module, through the
// 2D physics slot of core/services/module_interface_slots.h (Get2DPhysicsInterface). The
// module's world object derives from it and fills the slot at the module's initialisation;
// an empty slot means no 2D physics. The operations keep their slot order: the frame hooks
// call the first two, the script message marshalling the third.
//
// Components and records are the module's own types, incomplete here.
//
// Threads: main thread only.

#include <cstdint>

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
    // For each id of a live object whose entity has a 2D collider, that entity's first
    // collider, in order; answers how many were written (at most count).
    virtual int32_t ResolveTriggerColliders(const int32_t* instanceIds, Component** outColliders, int32_t count) = 0;
    // The velocity of a 2D rigid body component (zero without a body or when static).
    virtual void GetRigidBodyVelocity(Vector2f& out, Component& rigidBody) = 0;
    // Whether a 2D rigid body component's type is kinematic.
    virtual bool IsRigidBodyKinematic(Component& rigidBody) = 0;
};
