#pragma once
// FixedStepBehaviour2D (class 246, abstract, base EnabledComponent): a component called once
// per fixed step, from the fixed-update behaviour list at execution order -1, so that it runs
// inside the fixed-step loop before the 2D step of the same step. It is a member of that list
// exactly while it is active.
//
// SteadyForce2D (class 247): in each call adds a world force, a force in the body's own frame
// and a torque (degrees here, radians at the body) to its entity's RigidBody2D, all at the
// centre of mass. The engine clears the accumulators after each step, so the push lasts only
// while the component keeps adding it. Without a rigid body, or for one that is not dynamic, it
// does nothing. Values set at run time are kept as given; only the consistency check makes a
// non-finite value zero.
//
// Stored form of SteadyForce2D: the EnabledComponent fields, force, relativeForce, torque.

#include <cstdint>

#include "math/vector2.h"
#include "objects/behaviour_update_list.h"
#include "objects/enabled_component.h"

class FixedStepBehaviour2D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 246;
    static constexpr int32_t ExecutionOrder = -1;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ~FixedStepBehaviour2D() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsInFixedList() const { return fixedListNode.IsLinked(); }

protected:
    FixedStepBehaviour2D(MemoryLabel label, CreateMode mode);

    UpdateListNode fixedListNode;
};

class SteadyForce2D final : public FixedStepBehaviour2D {
public:
    static constexpr int32_t PersistentId = 247;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SteadyForce2D(MemoryLabel label, CreateMode mode) : FixedStepBehaviour2D(label, mode) {}

    const Vector2f& GetForce() const { return force; }
    const Vector2f& GetRelativeForce() const { return relativeForce; }
    float GetTorque() const { return torque; }
    void SetForce(const Vector2f& value) { force = value; }
    void SetRelativeForce(const Vector2f& value) { relativeForce = value; }
    void SetTorque(float degrees) { torque = degrees; }

    void FixedUpdate() override;
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Record("force", force);
        visitor.Record("relativeForce", relativeForce);
        visitor.Float("torque", torque);
    }

private:
    Vector2f force;
    Vector2f relativeForce;
    float torque = 0.0f;
};
