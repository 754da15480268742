/*
 * Applies four stored vectors to a rigid body on every fixed step. Enabling code links the
 * component's node into the fixed-update list, the list drives FixedUpdate, and removal or
 * destruction unlinks the node again.
 */
#include "modules/physics3d/constant_force_3d.h"

#include "core/log/report.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

void ConstantForce3D::RegisterClass()
{
    RegisterNativeClass<ConstantForce3D, EnabledComponent>("ConstantForce");
}

ConstantForce3D::ConstantForce3D(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

ConstantForce3D::~ConstantForce3D()
{
    // The node is a member of this object, so it must leave the list before its memory goes.
    BehaviourUpdateList::Remove(&fixedUpdateNode);
}

void ConstantForce3D::Reset()
{
    force = relativeForce = torque = relativeTorque = Vector3f{0.0f, 0.0f, 0.0f};
}

void ConstantForce3D::AddToManager()
{
    if (BehaviourUpdateList* list = BehaviourUpdateList::GetFixedUpdateList())
        list->Add(&fixedUpdateNode, ExecutionOrder);
}

void ConstantForce3D::RemoveFromManager()
{
    BehaviourUpdateList::Remove(&fixedUpdateNode);
}

void ConstantForce3D::FixedUpdate()
{
    Entity* entity = GetEntity();
    // The body is looked up again on each step and no pointer is kept, so one added or removed
    // between steps needs no notification.
    RigidBody3D* body =
        entity != nullptr ? static_cast<RigidBody3D*>(entity->QueryComponentByTypeRange(RigidBody3D::typeRecord)) : nullptr;
    if (body == nullptr) {
        ReportAt("The constant force needs a rigid body on its entity", ReportMode::Error, GetInstanceId());
        return;
    }
    // The body skips zero vectors itself: all four zero make no SDK call.
    body->AddForce(force, ForceKind::Force);
    body->AddRelativeForce(relativeForce, ForceKind::Force);
    body->AddTorque(torque, ForceKind::Force);
    body->AddRelativeTorque(relativeTorque, ForceKind::Force);
}
