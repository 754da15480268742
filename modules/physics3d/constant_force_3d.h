#pragma once
// ConstantForce3D (persistent id 75, base EnabledComponent): pushes its entity's rigid body with
// the same world force, local force, world torque and local torque on every fixed step, from
// the fixed-update list, so that they act before the step of the same fixed step.
//
// Stored form: the EnabledComponent fields, then force, relative force, torque and relative
// torque (3 x f32 each).
//
// Main thread, in the fixed-step loop.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "math/vector3.h"
#include "objects/behaviour_update_list.h"
#include "objects/enabled_component.h"

class ConstantForce3D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 75;
    // Joins the fixed-update list before the behaviours of order 0.
    static constexpr int32_t ExecutionOrder = -1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ConstantForce3D(MemoryLabel label, CreateMode mode);
    ~ConstantForce3D() override;

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void FixedUpdate() override;

    const Vector3f& GetForce() const { return force; }
    void SetForce(const Vector3f& value) { force = value; }
    const Vector3f& GetRelativeForce() const { return relativeForce; }
    void SetRelativeForce(const Vector3f& value) { relativeForce = value; }
    const Vector3f& GetTorque() const { return torque; }
    void SetTorque(const Vector3f& value) { torque = value; }
    const Vector3f& GetRelativeTorque() const { return relativeTorque; }
    void SetRelativeTorque(const Vector3f& value) { relativeTorque = value; }
    bool IsInFixedUpdateList() const { return fixedUpdateNode.IsLinked(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Floats("m_Force", FieldList::Vector3Type, {&force.x, &force.y, &force.z}, FieldList::Vector3Names);
        visitor.Floats("m_RelativeForce", FieldList::Vector3Type, {&relativeForce.x, &relativeForce.y, &relativeForce.z},
                       FieldList::Vector3Names);
        visitor.Floats("m_Torque", FieldList::Vector3Type, {&torque.x, &torque.y, &torque.z}, FieldList::Vector3Names);
        visitor.Floats("m_RelativeTorque", FieldList::Vector3Type,
                       {&relativeTorque.x, &relativeTorque.y, &relativeTorque.z}, FieldList::Vector3Names);
    }

private:
    Vector3f force{0.0f, 0.0f, 0.0f};
    Vector3f relativeForce{0.0f, 0.0f, 0.0f};
    Vector3f torque{0.0f, 0.0f, 0.0f};
    Vector3f relativeTorque{0.0f, 0.0f, 0.0f};
    UpdateListNode fixedUpdateNode{this};
};
