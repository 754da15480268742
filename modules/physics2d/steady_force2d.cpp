/*
 * Links a component into the fixed-update behaviour list while it is active and, in each call,
 * hands its stored pushes to the rigid body on its own entity. The base class owns only the list
 * membership; the derived class supplies the values and the work.
 */
#include "modules/physics2d/steady_force2d.h"

#include <cmath>

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

void FixedStepBehaviour2D::RegisterClass()
{
    RegisterAbstractClass<FixedStepBehaviour2D, EnabledComponent>("FixedStepBehaviour2D");
}

FixedStepBehaviour2D::FixedStepBehaviour2D(MemoryLabel label, CreateMode mode)
    : EnabledComponent(label, mode), fixedListNode(this)
{
}

// Unlinks here as well as on removal, so the list cannot keep a node that lies inside a destroyed
// component.
FixedStepBehaviour2D::~FixedStepBehaviour2D() { BehaviourUpdateList::Remove(&fixedListNode); }

void FixedStepBehaviour2D::AddToManager()
{
    if (BehaviourUpdateList* list = BehaviourUpdateList::GetFixedUpdateList())
        list->Add(&fixedListNode, ExecutionOrder);
}

void FixedStepBehaviour2D::RemoveFromManager() { BehaviourUpdateList::Remove(&fixedListNode); }

void SteadyForce2D::RegisterClass()
{
    RegisterNativeClass<SteadyForce2D, FixedStepBehaviour2D>("SteadyForce2D", {.flags = ClassFlagFlag2});
}

void SteadyForce2D::Reset()
{
    FixedStepBehaviour2D::Reset();
    force = Vector2f();
    relativeForce = Vector2f();
    torque = 0.0f;
}

void SteadyForce2D::CheckConsistency()
{
    force = FiniteOrZero2D(force);
    relativeForce = FiniteOrZero2D(relativeForce);
    if (!std::isfinite(torque))
        torque = 0.0f;
}

void SteadyForce2D::FixedUpdate()
{
    Entity* entity = GetEntity();
    // The body is looked up in every call rather than cached, so one added or removed between
    // steps needs no notice to this component.
    auto* body = entity != nullptr ? static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord))
                                   : nullptr;
    if (body == nullptr)
        return;
    body->AddForce(force, ForceMode2D::Force);
    body->AddRelativeForce(relativeForce, ForceMode2D::Force);
    // A stored torque of 180 reaches the body as about 3.14.
    body->AddTorque(torque * DegreesToRadians2D, ForceMode2D::Force);
}
