#pragma once
// What the character controllers share: the hit report every SDK controller calls during a
// move (it keeps the hits of the move for the controller to send afterwards), the query
// filter of a move and the filter of controller pairs.
//
// Main thread only. The pending list is one for all controllers; a move takes it over before
// it sends the messages, so a move started from a handler starts with an empty list.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"
#include "platform/physics3d/physics_sdk.h"

class Collider;
class CapsuleController;

// A pending hit: the other side (a collider of a hit shape, or the other controller).
struct ControllerHitRecord {
    Collider* collider = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f moveDirection{0.0f, 0.0f, 0.0f};
    float moveLength = 0.0f;
};

// The argument of CharacterContactMessage: the moving controller and one hit of its move.
struct ControllerHitMessageData {
    CapsuleController* controller = nullptr;
    const ControllerHitRecord* hit = nullptr;
};

class ControllerHitReport final : public PhysicsSdk::ControllerHitReceiver {
public:
    static ControllerHitReport& Get();

    void OnShapeHit(const PhysicsSdk::ControllerHit& hit) override;
    void OnControllerHit(const PhysicsSdk::ControllerHit& hit) override;
    // Moves the pending hits into `out` (which it empties first), leaving none pending.
    void TakePending(DynamicArray<ControllerHitRecord>& out);
    int32_t PendingCount() const { return static_cast<int32_t>(pending.Size()); }

private:
    void QueueHit(const PhysicsSdk::ControllerHit& hit, Collider* other);

    DynamicArray<ControllerHitRecord> pending{LabelPhysics3D};
};

// A move's scene-query filter: never its own shape nor colliders under its own transform;
// the layers must collide and the pair must not be ignored.
class ControllerQueryFilter final : public PhysicsSdk::QueryFilterCallback {
public:
    explicit ControllerQueryFilter(const CapsuleController& owner) : controller(owner) {}
    PhysicsSdk::QueryHitType PreFilter(const PhysicsSdk::QueryFilterData& data, const PhysicsSdk::Shape* shape,
                                       const PhysicsSdk::Actor* actor) override;
    PhysicsSdk::QueryHitType PostFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::QueryHit&) override
    {
        return PhysicsSdk::QueryHitType::Block;
    }

private:
    const CapsuleController& controller;
};

// Whether two controllers block each other: the layer matrix and the ignored pairs decide.
class ControllerPairFilter final : public PhysicsSdk::ControllerPairFilter {
public:
    static ControllerPairFilter& Get();
    bool Collide(const PhysicsSdk::Controller& a, const PhysicsSdk::Controller& b) override;
};
