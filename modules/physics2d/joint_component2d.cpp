/*
 * Carries a component's engine joint through its life. Activation, loading and the setters that
 * need a new joint go through Recreate, which destroys the old one and calls the derived
 * CreateJoint; that fills a spec and hands it to CreateEngineJoint, which adds the bodies and the
 * owner. Deactivation and destruction take the engine joint away. Joints with a finite break limit
 * are also entered in a list of the world, brought up to date by the break setters, Reset and each
 * creation.
 */
#include "modules/physics2d/joint_component2d.h"

#include <cmath>
#include <limits>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "serialize/transfer_rename.h"

namespace {

// Infinity stands for unbreakable: UpdateBreakableMembership looks for finite limits.
constexpr float Never = std::numeric_limits<float>::infinity();
// Steps shorter than this give no reaction rather than one over a vanishing time.
constexpr float SmallestStep = 0.000001f;

// NaN fails the comparison and becomes 0, as a negative value does; infinity passes unchanged.
float AtLeastZero(float value) { return value >= 0.0f ? value : 0.0f; }

bool EntityActive(const Entity* entity) { return entity != nullptr && const_cast<Entity*>(entity)->IsActive(); }

}  // namespace

void JointComponent2D::RegisterClass()
{
    RegisterAbstractClass<JointComponent2D, EnabledComponent>("JointComponent2D",
                                                              {.initialise = &JointComponent2D::InitialiseClass});
}

void JointComponent2D::InitialiseClass()
{
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, FormerEnableCollisionFieldName,
                                                     EnableCollisionFieldName);
}

JointComponent2D::JointComponent2D(MemoryLabel label, CreateMode mode)
    : EnabledComponent(label, mode), breakForce(Never), breakTorque(Never)
{
    breakableLink.owner = this;
}

JointComponent2D::~JointComponent2D()
{
    // The node is a member of this object, so leaving it linked would leave the list pointing into
    // freed memory.
    ListNode::Unlink(breakableLink.node);
    // A component freed without being deactivated (a failed load, a teardown) must not leave
    // an engine joint naming it behind.
    if (joint != nullptr) {
        if (World2D* world = Physics2DWorld::GetEngineWorld())
            world->DestroyJoint(joint);
        joint = nullptr;
    }
}

void JointComponent2D::Reset()
{
    EnabledComponent::Reset();
    connectedBody = ObjectRef{};
    previousConnectedBody = 0;
    enableCollision = 0;
    breakForce = Never;
    breakTorque = Never;
    UpdateBreakableMembership();
}

void JointComponent2D::CheckConsistency()
{
    // Only the fields change here; the world's list follows when the joint is created.
    breakForce = AtLeastZero(breakForce);
    breakTorque = AtLeastZero(breakTorque);
}

// ---- Setters -------------------------------------------------------------------------------------

void JointComponent2D::WarnNoConnectedBody(const char* setter) const
{
    ReportAt(FormatString("%s cannot be set on %s: it has no connected body.", setter, GetTypeRecord()->name).c_str(),
             ReportMode::Warning, GetInstanceId());
}

void JointComponent2D::SetConnectedBody(ObjectRef body)
{
    if (!HasConnectedBody()) {
        WarnNoConnectedBody("The connected body");
        return;
    }
    connectedBody = body;
    // Recorded so that a later OnLoaded does not take this for a change of body.
    previousConnectedBody = body.instanceId;
    // True because the saved state belongs to the old pair of bodies.
    Recreate(true);
}

void JointComponent2D::SetEnableCollision(bool on)
{
    if (!HasConnectedBody()) {
        WarnNoConnectedBody("Collision between the connected bodies");
        return;
    }
    enableCollision = on ? 1 : 0;
    // The flag reaches the engine only through the spec, so the joint has to be rebuilt; false
    // asks for its state to be kept.
    Recreate(false);
}

void JointComponent2D::SetBreakForce(float value)
{
    breakForce = AtLeastZero(value);
    UpdateBreakableMembership();
}

void JointComponent2D::SetBreakTorque(float value)
{
    breakTorque = AtLeastZero(value);
    UpdateBreakableMembership();
}

void JointComponent2D::UpdateBreakableMembership()
{
    Physics2DWorld* world = Physics2DWorld::Get();
    if (world == nullptr)
        return;
    // One finite limit is enough: force 100 with infinite torque is listed. Both break setters and
    // each creation end here, so adding must cope with a joint that is already listed.
    if (std::isfinite(breakForce) || std::isfinite(breakTorque))
        world->AddBreakableJoint(*this);
    else
        world->RemoveBreakableJoint(*this);
}

Vector2f JointComponent2D::GetReactionForce(float timeStep) const
{
    // Negated so that a NaN step gives zero too; a step of 0.02 passes on a rate of 50.
    if (joint == nullptr || !(timeStep >= SmallestStep))
        return Vector2f();
    return joint->ReactionForce(1.0f / timeStep);
}

float JointComponent2D::GetReactionTorque(float timeStep) const
{
    if (joint == nullptr || !(timeStep >= SmallestStep))
        return 0.0f;
    return joint->ReactionTorque(1.0f / timeStep);
}

// ---- The engine joint ------------------------------------------------------------------------------

RigidBody2D* JointComponent2D::GetConnectedRigidBody() const
{
    NativeObject* object = connectedBody.Dereference();
    return object != nullptr && object->IsDerivedFrom(RigidBody2D::typeRecord) ? static_cast<RigidBody2D*>(object)
                                                                                : nullptr;
}

bool JointComponent2D::MayCreate() const
{
    if (!EntityActive(GetEntity()))
        return false;
    // Without a connected rigid body the other side is the ground body, so only this entity has to
    // be active.
    if (const RigidBody2D* connected = GetConnectedRigidBody())
        return EntityActive(connected->GetEntity());
    return true;
}

namespace {

// Creates the engine body on demand, so a joint can be built before its rigid body has made one.
// The result may still be null, and callers test for it.
Body2D* EnsureBody(RigidBody2D* rigidBody)
{
    if (rigidBody == nullptr)
        return nullptr;
    if (rigidBody->GetBody() == nullptr)
        rigidBody->CreateBody();
    return rigidBody->GetBody();
}

}  // namespace

Body2D* JointComponent2D::OwnEngineBody() const
{
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return nullptr;
    return EnsureBody(static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord)));
}

Body2D* JointComponent2D::OtherEngineBody() const
{
    if (RigidBody2D* connected = GetConnectedRigidBody())
        return EnsureBody(connected);
    return Physics2DWorld::GetGroundBody();
}

void JointComponent2D::CreateEngineJoint(JointSpec2D& setup)
{
    Entity* entity = GetEntity();
    World2D* world = Physics2DWorld::GetEngineWorld();
    if (!EntityActive(entity) || world == nullptr)
        return;
    Body2D* own = OwnEngineBody();
    Body2D* other = OtherEngineBody();
    if (own == nullptr || other == nullptr)
        return;
    if (own == other) {
        ReportAt(FormatString("A joint on '%s' cannot connect a body to itself.", entity->GetName()).c_str(),
                 ReportMode::Warning, GetInstanceId());
        return;
    }
    // IsOwnBodySecond decides which side this entity's body takes, so code reading bodyA or bodyB
    // must not assume that A is its own.
    setup.bodyA = IsOwnBodySecond() ? other : own;
    setup.bodyB = IsOwnBodySecond() ? own : other;
    setup.bodiesCollide = enableCollision != 0;
    setup.owner = this;
    joint = world->AddJoint(setup);
    own->SetAwakeState(true);
    other->SetAwakeState(true);
    UpdateBreakableMembership();
    anchorsFrozen = GetGlobalFlag();
}

// The flag has no effect at this level. An override that needs values from the live joint must
// read them before calling this, which clears the pointer.
void JointComponent2D::DestroyJoint(bool)
{
    if (joint == nullptr)
        return;
    anchorsFrozen = false;
    World2D* world = Physics2DWorld::GetEngineWorld();
    if (world != nullptr) {
        world->DestroyJoint(joint);
        // Pairs the joint kept apart may touch again without waiting for a step.
        if (!GetGlobalFlag())
            world->collisionManager.CreatePendingContacts();
    }
    // Cleared even when the world is gone, so no stale pointer is left.
    joint = nullptr;
}

void JointComponent2D::Recreate(bool forgetState)
{
    DestroyJoint(forgetState);
    // A disabled component or an inactive entity ends up without a joint.
    if (IsEnabled() && EntityActive(GetEntity()))
        CreateJoint();
}

// ---- Object life -----------------------------------------------------------------------------------

void JointComponent2D::AddToManager() { Recreate(false); }

void JointComponent2D::RemoveFromManager() { DestroyJoint(false); }

void JointComponent2D::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    if (mode == LoadMode::InPlace || HasAnyLoadBit(mode, LoadMode::MadeByCode)) {
        // Needed here as well, because DestroyJoint returns before clearing it when there is no
        // joint.
        anchorsFrozen = false;
        // Compares with the id seen last: 12 before and 30 now pass true, so the old state is to
        // be forgotten. The stored id may be updated only after this.
        Recreate(connectedBody.instanceId != previousConnectedBody);
    }
    previousConnectedBody = connectedBody.instanceId;
    if (mode == LoadMode::InPlace) {
        if (Entity* entity = GetEntity()) {
            if (auto* own = static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord)))
                own->RefreshAttachedColliders();
        }
        if (RigidBody2D* connected = GetConnectedRigidBody())
            connected->RefreshAttachedColliders();
    }
}

void JointComponent2D::Deactivate(DeactivateMode mode)
{
    anchorsFrozen = false;
    // Only removal of the component or destruction of the entity asks to forget; other modes keep
    // the state for the next activation.
    DestroyJoint(mode == DeactivateMode::ComponentRemoved || mode == DeactivateMode::EntityDestroyed);
    EnabledComponent::Deactivate(mode);
}
