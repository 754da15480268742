#pragma once
// Physics2DWorld: the 2D module's one world object (LabelPhysics2D), published as the 2D
// physics interface. It keeps the rigid bodies in 64 lists by hierarchy depth (parents
// before children), the pose records of the interpolating bodies, the active effectors and
// the joints that can break, the ignored collider pairs and the collider classes whose
// transform messages the write-back switches off.
//
// Physics2DWorldHolder (Label35, one per process): the engine world with its static ground
// body, the contact tracker (the world's contact observer) and the collision filter (its
// pair filter). The settings' class Initialise creates it and fills frame hooks 41 and 45,
// which return at once while the frame-active flag is clear; the settings' Cleanup destroys
// it.
//
// Main thread only, like the engine.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"
#include "core/services/physics2d_interface.h"
#include "math/vector2.h"
#include "modules/physics2d/collision_filter2d.h"
#include "modules/physics2d/contact_tracker2d.h"
#include "modules/physics2d/ignored_collider_pairs.h"

class Body2D;
class Collider2D;
class Effector2D;
class JointComponent2D;
class RigidBody2D;
class World2D;
struct TypeRecord;

constexpr int32_t DepthBucketCount2D = 64;

class Physics2DWorld : public Physics2DInterface {
public:
    Physics2DWorld();
    ~Physics2DWorld() override;
    Physics2DWorld(const Physics2DWorld&) = delete;
    Physics2DWorld& operator=(const Physics2DWorld&) = delete;

    // The published world, the engine world and the ground body; null without a holder.
    static Physics2DWorld* Get();
    static World2D* GetEngineWorld();
    static Body2D* GetGroundBody();
    static ContactTracker2D* GetContacts();

    // ---- Physics2DInterface ----------------------------------------------------------------
    void FixedStep() override;
    void InterpolateBodies() override;
    // The pose pass for a frame time that lies elapsed seconds past the last fixed step.
    void InterpolateBodiesAt(double elapsed, float fixedDelta);
    void* CollisionScriptObject(const void* record) override;
    bool IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                        QueryHit2D& hit) override;
    Entity* GetHitEntity(const QueryHit2D& hit) override;
    Entity* RaycastEntity(const Vector3f& origin, const Vector3f& direction, float distance,
                          uint32_t layerMask) override;
    void CollideParticles(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t endIndex,
                          DynamicArray<ParticleCollisionRecord>& records, uint32_t layerMask) override;
    int32_t ResolveTriggerColliders(const int32_t* instanceIds, Component** outColliders, int32_t count) override;
    void ParticleTriggerTest(TriggerQueryBlock* blocks, uint32_t blockCount, Component* const* colliders,
                             int32_t count) override;
    void GetRigidBodyVelocity(Vector2f& out, Component& rigidBody) override;
    bool IsRigidBodyKinematic(Component& rigidBody) override;

    // ---- Rigid bodies ----------------------------------------------------------------------
    void AddRigidBody(RigidBody2D& body);
    void RemoveRigidBody(RigidBody2D& body);
    static int32_t BucketOf(int32_t depth) { return depth < DepthBucketCount2D - 1 ? depth : DepthBucketCount2D - 1; }
    ListNode& Bucket(int32_t index) { return depthBuckets[index]; }
    ListNode& Interpolated() { return interpolated; }

    // ---- Effectors and breakable joints -----------------------------------------------------
    // Each appends at the tail of its list (unlinking first) or unlinks.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    void AddBreakableJoint(JointComponent2D& joint);
    void RemoveBreakableJoint(JointComponent2D& joint);
    ListNode& Effectors() { return effectors; }
    ListNode& BreakableJoints() { return breakableJoints; }

    // ---- Layers and pairs ------------------------------------------------------------------
    // The settings' change, then every part of a rigid body on either layer is re-filtered.
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    void ForgetCollider(const Collider2D& collider);
    IgnoredColliderPairs& GetIgnoredPairs() { return ignoredPairs; }

    // ---- Contacts ----------------------------------------------------------------------------
    bool IsTouching(const Collider2D* collider, const Collider2D* other) const;
    bool IsTouchingLayers(const Collider2D* collider, uint32_t mask) const;

    // Whether the collider classes' transform-changed handlers are on (off only while the
    // module writes body poses into transforms).
    bool ColliderMessagesOn() const { return colliderMessagesOn; }
    void SetColliderTransformMessages(bool on);

private:
    void WriteBackPoses(float dt);
    void StepEffectors(float dt);
    void BreakOverloadedJoints(float dt);

    IgnoredColliderPairs ignoredPairs;
    ListNode depthBuckets[DepthBucketCount2D];
    ListNode effectors;
    ListNode breakableJoints;
    ListNode interpolated;
    DynamicArray<const TypeRecord*> colliderClasses;
    bool colliderMessagesOn = true;
    bool interpolationDirty = true;
};

class Physics2DWorldHolder {
public:
    // The settings' class callbacks.
    static void Create();
    static void Destroy();
    static Physics2DWorldHolder* Get();

    // GlobalCallbacks list 3: a world holding nothing but its empty ground body is made
    // anew with the settings' gravity, so nothing of a scene outlives it in the engine.
    static void ResetIfEmpty();

    void CreateEngineWorld(const Vector2f& gravity);
    void DestroyEngineWorld();

    Physics2DWorld* world = nullptr;
    World2D* engineWorld = nullptr;
    Body2D* groundBody = nullptr;
    ContactTracker2D contacts;
    Physics2D::CollisionFilter2D filter;
};
