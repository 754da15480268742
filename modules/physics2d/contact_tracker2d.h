#pragma once
// ContactTracker2D: the engine world's contact observer. It folds the engine's per-part
// contacts into one ContactPair2D per collider pair (touchCount counts the touching part
// contacts) and, after each step, DispatchEvents sends the enter, stay and exit messages of
// collisions and triggers to both sides' rigid bodies and colliders.
//
// The pair table is keyed by the colliders' instance ids (ColliderPairKey2D) with its
// buckets under Label65; the pending records of a dispatch are copies (Label68), so scripts
// may change the table while they are delivered. Before each delivery the target is looked
// up again by instance id: a component that a script destroyed gets nothing more.
//
// Main thread; the engine calls it from inside World2D::Step.

#include <cstdint>
#include <functional>

#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "math/vector2.h"
#include "modules/physics2d/collider_pair_key2d.h"
#include "modules/physics2d/engine/contact2d.h"

class Collider2D;
class RigidBody2D;

enum class ContactPairState2D : int32_t {
    Removed = 0,
    Enter = 1,
    Exit = 2,
    EnterExit = 3,
    Stay = 4,
    ShapesRebuilt = 5,
};

// The collision record that collision messages carry. colliderA and colliderB follow the
// engine contact's part order; the ids are the components' instance ids at the begin.
struct ContactPair2D {
    RigidBody2D* rigidBodyA = nullptr;
    RigidBody2D* rigidBodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t rigidBodyAId = 0;
    int32_t rigidBodyBId = 0;
    int32_t colliderAId = 0;
    int32_t colliderBId = 0;
    int32_t pointCount = 0;
    int32_t touchCount = 0;
    // Normal (from A to B), two points, two separations.
    Vector2f normal;
    Vector2f points[2];
    float separations[2] = {};
    Vector2f relativeVelocity;  // B's minus A's at the first point
    ContactPairState2D state = ContactPairState2D::Removed;
    uint8_t perspective = 0;    // 1 while delivered to A's side
    uint8_t isTrigger = 0;
    uint8_t reported = 0;
    uint8_t enabled = 0;
};

class ContactTracker2D final : public ContactObserver2D {
public:
    ContactTracker2D();

    void OnTouchBegin(Contact2D& contact) override;
    void OnTouchEnd(Contact2D& contact) override;
    void BeforeSolve(Contact2D& contact, const Manifold2D& previousManifold) override;
    void AfterSolve(Contact2D&, const SolvedImpulses2D&) override {}

    void DispatchEvents();

    // ShapesRebuilt or Removed for every live pair of the collider; its pending records end.
    void ResetCollider(const Collider2D& collider, ContactPairState2D state);
    void RemoveCollider(const Collider2D& collider);
    void RemoveRigidbody(const RigidBody2D& body);
    bool IsTouching(const Collider2D& a, const Collider2D& b) const;
    bool IsTouchingLayers(const Collider2D& collider, uint32_t mask) const;

    const ContactPair2D* Find(const Collider2D& a, const Collider2D& b) const;
    uint32_t PairCount() const { return static_cast<uint32_t>(pairs.size()); }
    void Clear();

private:
    static ColliderPairKey2D KeyOf(const Contact2D& contact);
    // KeyOf kept in the contact after the first call, for the calls inside a step: no collider
    // is destroyed (its id cleared) while the world steps, and the colliders are cold there.
    static ColliderPairKey2D SteppingKeyOf(Contact2D& contact);
    void Fill(ContactPair2D& pair, Contact2D& contact, bool rebuilt);
    void MarkPendingRemoved(int32_t componentId);
    // Adds delta to the pair counts of the pair's colliders and rigid bodies.
    void CountPair(const ContactPair2D& pair, int32_t delta);
    int32_t PairsNaming(int32_t componentId) const;
    void Deliver(ContactPair2D& record, uint32_t pendingIndex);

    DenseHashMap<ColliderPairKey2D, ContactPair2D, ColliderPairKeyHash2D, Label65> pairs;
    // How many pairs name each collider and rigid body, so that removing or resetting a
    // component walks the table only while it still has pairs there.
    DenseHashMap<int32_t, int32_t, std::hash<int32_t>, Label65> pairCounts;
    DynamicArray<ContactPair2D> pending;
};
