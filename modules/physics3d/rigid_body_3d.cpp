/*
 * Keeps an entity's body fields and its SDK actor in step, in both directions. The setters write
 * the field and, when an actor exists, the actor too; most getters prefer the actor's value and
 * fall back to a field or a default. Moving in or out of the scene replaces the actor:
 * CreateOrUpdateActor makes a new one, copies the old state over, and ReleaseActor hands the
 * colliders on. Mass, inertia and constraints all meet in UpdateMassDistribution, which may run
 * late, so the mass getters and the force calls flush it first. Poses come from the transform
 * through SyncActorToTransform and OnTransformChanged, or from callers through the Set and Move
 * methods.
 */
#include "modules/physics3d/rigid_body_3d.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vehicles_interface.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/root_motion_message_data.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {

using PhysicsSdk::Pose;
using PhysicsSdk::Vec3;

Vec3 ToSdk(const Vector3f& v) { return Vec3{v.x, v.y, v.z}; }
PhysicsSdk::Quat ToSdk(const Quaternionf& q) { return PhysicsSdk::Quat{q.x, q.y, q.z, q.w}; }
Vector3f FromSdk(const Vec3& v) { return Vector3f{v.x, v.y, v.z}; }
Quaternionf FromSdk(const PhysicsSdk::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

int32_t ClampIterations(int32_t count)
{
    return std::clamp(count, Physics3DConstants::MinSolverIterations, Physics3DConstants::MaxSolverIterations);
}

// Guards the rotation setters: a quaternion with a NaN or infinite part is refused, and so is one
// whose length strays from 1 by more than the tolerance. An all-zero quaternion has length 0 and
// fails.
bool IsUnitRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return std::fabs(length - 1.0f) <= Physics3DConstants::RotationUnitTolerance;
}

// The message carries the changed-part bits as an integer; they are passed on unsigned because
// OnTransformChanged tests them as a mask.
void HandleTransformChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<RigidBody3D*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data->AsInteger()));
}

void HandleRootMotion(NativeObject* receiver, int32_t, MessageData* data)
{
    // The payload is a pointer stored in an integer field, so zero means no record. The record is
    // passed by reference because ApplyRootMotion marks it as handled for whoever sent it.
    if (data != nullptr && data->value != 0)
        static_cast<RigidBody3D*>(receiver)->ApplyRootMotion(*reinterpret_cast<RootMotionMessageData*>(data->value));
}

// The colliders whose shapes are on the actor.
template <class Visit>
void ForEachActorCollider(PhysicsSdk::Actor* actor, Visit&& visit)
{
    // Without an actor there is nothing to visit, so callers need not test for it themselves.
    if (actor == nullptr)
        return;
    const int32_t count = PhysicsSdk::GetShapeCount(actor);
    DynamicArray<PhysicsSdk::Shape*> shapes(LabelTempThread);
    shapes.Resize(static_cast<uint32_t>(count));
    PhysicsSdk::GetShapes(actor, shapes.Data(), count);
    // The colliders are gathered before any is visited, because the visitors passed in release or
    // recreate shapes, which would change the actor's shape list in the middle of a walk over it.
    // Shapes without user data are skipped.
    DynamicArray<Collider*> colliders(LabelTempThread);
    for (PhysicsSdk::Shape* shape : shapes)
        if (Collider* collider = static_cast<Collider*>(PhysicsSdk::GetShapeUserData(shape)))
            colliders.PushBack(collider);
    for (Collider* collider : colliders)
        visit(*collider);
}

}  // namespace

void RigidBody3D::RegisterClass()
{
    RegisterNativeClass<RigidBody3D, Component>(ClassName, {.flags = 256, .initialise = &RegisterMessageHandlers});
}

void RigidBody3D::RegisterMessageHandlers()
{
    // Each handler is registered with the payload type it reads, an integer for transform changes
    // and an animator record for root motion. The casts in the two handlers depend on this
    // pairing.
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged,
                          GetNonObjectTypeRecord(NonObjectTypeId::Integer));
    table.RegisterHandler(typeRecord, AnimatorBodyMoveMessage, &HandleRootMotion,
                          GetNonObjectTypeRecord(NonObjectTypeId::AnimatorRecord));
}

// A kinematic body follows the motion; a dynamic one gets the velocity that covers it this
// step, keeping as much of its own vertical velocity (and of gravity) as the weight says.
void RigidBody3D::ApplyRootMotion(RootMotionMessageData& record)
{
    // A record that is already marked as handled is left alone, so the same motion is not applied
    // twice.
    if (actor == nullptr || record.handled != 0)
        return;
    if (isKinematic != 0) {
        SetPosition(GetPosition() + record.deltaPosition);
        SetRotation(record.rotation);
    } else {
        const float weight = record.gravityWeight;
        // The blend is done in the body's own frame, so "vertical" means the body's y axis and not
        // the world's. Both the current velocity and the wanted motion are turned by the inverse
        // rotation first.
        const Quaternionf rotation = GetRotation();
        const Quaternionf inverse = Conjugate(rotation);
        const Vector3f localVelocity = Quaternionf::RotateVector(inverse, GetVelocity());
        const TimeManager* time = TimeManager::Get();
        // Multiplying by the inverse step time turns a displacement into a velocity: 0.1 units at
        // an inverse of 50 gives 5 units per second. Without a time manager the factor is 0 and
        // the motion adds no velocity.
        const float reciprocalDelta = time != nullptr ? time->GetActiveSet().inverseDelta : 0.0f;
        Vector3f desired = Quaternionf::RotateVector(inverse, record.deltaPosition * reciprocalDelta);
        // A weight of 1 keeps the body's own vertical velocity and 0 takes the motion's. With
        // weight 0.25, a motion of 2 and an own velocity of -4, the result is 0.75 * 2 + 0.25 * -4
        // = 0.5.
        desired.y = (1.0f - weight) * desired.y + weight * localVelocity.y;
        if (GetUseGravity())
            if (const PhysicsManager* manager = PhysicsManager::Get())
                AddForce(manager->GetGravity() * -(1.0f - weight), ForceKind::Force);
        // The blended velocity goes back to world space before it is set, and SetVelocity still
        // zeroes any frozen axis.
        SetVelocity(Quaternionf::RotateVector(rotation, desired));
        MoveRotation(record.rotation);
    }
    record.handled = 1;
}

RigidBody3D::RigidBody3D(MemoryLabel label, CreateMode mode)
    : Component(label, mode), angularDrag(Physics3DConstants::DefaultAngularDrag)
{
    // The link sits in the manager's lists, and the owner pointer leads from the link back to this
    // body.
    managerLink.owner = this;
}

RigidBody3D::~RigidBody3D()
{
    // The colliders are released but not created again, since the body they would attach to is
    // going away.
    ReleaseActor(false);
    meshColliders.Clear();
    AdoptWheelResults(nullptr);
}

// Takes ownership of the block and frees the one held before. Passing the block already held
// changes nothing, and passing null just frees, which is how the destructor uses it.
void RigidBody3D::AdoptWheelResults(void* block)
{
    if (wheelResults != nullptr && wheelResults != block)
        MemFree(wheelResults, LabelPhysics3D);
    wheelResults = block;
}

Transform* RigidBody3D::GetOwnTransform() const
{
    Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// Waking is limited to dynamic, non-kinematic actors that are in a scene and asleep. The tests run
// in that order, so the later queries are not made on an actor they do not suit.
void RigidBody3D::WakeActorIfAsleep(PhysicsSdk::Actor* actor)
{
    if (actor != nullptr && PhysicsSdk::IsDynamic(actor) && !PhysicsSdk::IsKinematic(actor) &&
        PhysicsSdk::GetScene(actor) != nullptr && PhysicsSdk::IsSleeping(actor))
        PhysicsSdk::WakeUp(actor);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void RigidBody3D::Reset()
{
    mass = 1.0f;
    angularDrag = Physics3DConstants::DefaultAngularDrag;
    drag = 0.0f;
    // With no actor there is nothing to push to, so the fields are written directly. The applied
    // copies are reset along with the requested values, because the setters compare against the
    // applied ones.
    if (actor == nullptr) {
        constraints = 0;
        collisionDetectionMode = appliedCollisionDetectionMode = 0;
        interpolation = 0;
        useGravity = 1;
        isKinematic = 0;
        detectCollisions = appliedDetectCollisions = 1;
        return;
    }
    // Automatic inertia depends on the mass, so the whole distribution is worked out again. A
    // tensor set by hand must stay, and then the mass alone is written.
    if (automaticInertia != 0)
        UpdateMassDistribution();
    else
        PhysicsSdk::SetMass(actor, mass);
    UpdateVehicleMass();
    PhysicsSdk::SetLinearDamping(actor, drag);
    PhysicsSdk::SetAngularDamping(actor, angularDrag);
    // From here the setters do the work, because each has side effects on a live actor, such as
    // waking it or remaking its shapes.
    SetConstraints(0);
    SetKinematic(false);
    SetUseGravity(true);
    SetCollisionDetectionMode(0);
    SetInterpolation(0);
}

void RigidBody3D::CheckConsistency()
{
    // The negated comparison also catches NaN, which compares false with everything, so a NaN mass
    // becomes the minimum too.
    if (!(mass > Physics3DConstants::MinMass))
        mass = Physics3DConstants::MinMass;
}

void RigidBody3D::OnLoaded(LoadMode mode)
{
    CheckConsistency();
    Entity* entity = GetEntity();
    const bool active = entity != nullptr && entity->IsActive();
    // This must come before the manager link is made further down, because replacing an actor goes
    // through ReleaseActor, which unlinks the body.
    CreateOrUpdateActor(active);
    // CreateOrUpdateActor returns early when the actor is already on the right side of the scene,
    // so changed fields would not reach it. This block pushes each of them explicitly.
    if (actor != nullptr && (static_cast<int32_t>(mode) & 1) == 0) {
        const bool kinematic = isKinematic != 0;
        isKinematic = PhysicsSdk::IsKinematic(actor) ? 1 : 0;
        SetKinematic(kinematic);
        SetMass(mass);
        PhysicsSdk::SetLinearDamping(actor, drag);
        PhysicsSdk::SetAngularDamping(actor, angularDrag);
        PhysicsSdk::SetGravityDisabled(actor, useGravity == 0);
        const int32_t modeValue = collisionDetectionMode;
        // The setter ignores a mode equal to the applied one. Putting -1 there first makes it go
        // through and remake the shapes even though the requested value has not changed.
        appliedCollisionDetectionMode = -1;
        SetCollisionDetectionMode(modeValue);
        const bool detect = detectCollisions != 0;
        // Same device as for the detection mode: the applied flag is set to the opposite of the
        // wanted one, so the setter cannot return early.
        appliedDetectCollisions = detect ? 0 : 1;
        SetDetectCollisions(detect);
    }
    UpdateInterpolation();
    if (active)
        SyncActorToTransform();
    // The flag marks a pose that came from the transform on a kinematic body, so a dynamic body
    // drops whatever was left from before.
    if (isKinematic == 0)
        poseFromTransformFlags &= ~PoseFromTransform;
    if ((static_cast<int32_t>(mode) & static_cast<int32_t>(LoadMode::Activated)) != 0 && active) {
        // Colliders below this entity may belong to this body, so the whole subtree is told to
        // refresh and not just the entity itself.
        if (Transform* transform = GetOwnTransform())
            Transform::BroadcastToSubtree(transform, ColliderRefreshMessage, nullptr);
    }
    // The link is taken out first, so that a second load moves the body to the bucket for its
    // present depth. A body outside the scene ends up in no bucket.
    managerLink.Unlink();
    if (IsInScene())
        if (PhysicsManager* manager = PhysicsManager::Get())
            if (Transform* transform = GetOwnTransform())
                manager->LinkBodyToDepthBucket(Transform::GetDepth(transform), managerLink);
}

void RigidBody3D::Deactivate(DeactivateMode mode)
{
    // On an ordinary deactivation the body keeps an actor outside the scene, which preserves its
    // state for the next activation. When the entity is being destroyed that rebuild would be
    // wasted.
    if (mode != DeactivateMode::EntityDestroyed)
        CreateOrUpdateActor(false);
    managerLink.Unlink();
}

void RigidBody3D::WillDestroy()
{
    ReleaseActor(false);
    meshColliders.Clear();
    Component::WillDestroy();
}

// ---- The actor -------------------------------------------------------------------------------

void RigidBody3D::CreateOrUpdateActor(bool wantInScene)
{
    // Nothing to do when an actor exists and is already on the wanted side. Any other case builds
    // a new actor, so a change of scene membership always means a replacement.
    if (actor != nullptr && (inScene != 0) == wantInScene)
        return;
    PhysicsSdk::Physics* sdk = Physics3D::GetSdk();
    if (sdk == nullptr)
        return;
    const PhysicsManager* manager = PhysicsManager::Get();
    const int32_t positionCount =
        manager != nullptr ? manager->GetSolverIterationCount() : Physics3DConstants::DefaultSolverIterations;
    const int32_t velocityCount = manager != nullptr ? manager->GetSolverVelocityIterationCount()
                                                     : Physics3DConstants::DefaultSolverVelocityIterations;
    const float sleep = manager != nullptr ? manager->GetSleepThreshold() : Physics3DConstants::DefaultSleepThreshold;
    PhysicsSdk::Actor* created = PhysicsSdk::CreateDynamicActor(sdk, Pose{});
    // The new actor is made before the old one is touched, so if creation fails the body goes on
    // with its present actor and scene state.
    if (created == nullptr)
        return;
    PhysicsSdk::SetSolverIterations(created, positionCount, velocityCount);
    PhysicsSdk::SetSleepThreshold(created, sleep);
    PhysicsSdk::SetMaxAngularVelocity(created, Physics3DConstants::DefaultMaxAngularVelocity);
    // The back pointer leads from an SDK actor to its body.
    PhysicsSdk::SetActorUserData(created, this);

    if (PhysicsSdk::Actor* old = actor) {
        // A pending mass update has to land on the old actor before its centre of mass and inertia
        // are read, otherwise stale values would be carried over.
        FlushMassUpdate();
        // All state is read out now because ReleaseActor destroys the old actor below. What the
        // body holds in fields, such as drag and mass, needs no copy.
        const Pose centerOfMass = PhysicsSdk::GetCenterOfMassPose(old);
        const Vec3 inertia = PhysicsSdk::GetMassSpaceInertia(old);
        const Vector3f linear = FromSdk(PhysicsSdk::GetLinearVelocity(old));
        const Vector3f angular = FromSdk(PhysicsSdk::GetAngularVelocity(old));
        int32_t oldPosition = 0, oldVelocity = 0;
        PhysicsSdk::GetSolverIterations(old, oldPosition, oldVelocity);
        const float oldSleep = PhysicsSdk::GetSleepThreshold(old);
        const float maxAngular = PhysicsSdk::GetMaxAngularVelocity(old);
        const float reportThreshold = PhysicsSdk::GetContactReportThreshold(old);
        const Pose pose = PhysicsSdk::GetGlobalPose(old);
        // Passing true has the active, enabled colliders created again for this body after their
        // old shapes are released.
        ReleaseActor(true);
        inScene = wantInScene ? 1 : 0;
        actor = created;
        PhysicsSdk::SetGlobalPose(actor, pose, false);
        // Only values set by hand are restored. Automatic ones are left to UpdateMassDistribution,
        // which derives them from the shapes.
        if (automaticInertia == 0) {
            SetInertiaTensorRotation(FromSdk(centerOfMass.q));
            SetInertiaTensor(FromSdk(inertia));
            automaticInertia = 0;
        }
        if (automaticCenterOfMass == 0)
            SetCenterOfMass(FromSdk(centerOfMass.p));
        // The carried velocities pass through the constraint mask, so a frozen axis cannot regain
        // motion through the swap. The 1 selects the position bits and the 8 the rotation bits.
        PhysicsSdk::SetLinearVelocity(actor, ToSdk(ZeroFrozen(linear, 1)), true);
        PhysicsSdk::SetAngularVelocity(actor, ToSdk(ZeroFrozen(angular, 8)), true);
        PhysicsSdk::SetSolverIterations(actor, ClampIterations(oldPosition), ClampIterations(oldVelocity));
        PhysicsSdk::SetSleepThreshold(actor, oldSleep);
        const bool kinematic = isKinematic != 0;
        isKinematic = 0;
        // SetKinematic compares against the new actor's own state, so it acts when the two differ
        // and then also remakes the linked mesh shapes.
        SetKinematic(kinematic);
        SetMass(mass);
        PhysicsSdk::SetLinearDamping(actor, drag);
        PhysicsSdk::SetAngularDamping(actor, angularDrag);
        PhysicsSdk::SetGravityDisabled(actor, useGravity == 0);
        PhysicsSdk::SetMaxAngularVelocity(actor, maxAngular);
        PhysicsSdk::SetContactReportThreshold(actor, reportThreshold);
    } else {
        inScene = wantInScene ? 1 : 0;
        actor = created;
        // A first actor has no old inertia to inherit, so it starts with a unit tensor, which
        // holds until a mass update replaces it.
        PhysicsSdk::SetMassSpaceInertia(actor, Vec3{1.0f, 1.0f, 1.0f});
        PhysicsSdk::SetMass(actor, mass);
        PhysicsSdk::SetLinearDamping(actor, drag);
        PhysicsSdk::SetAngularDamping(actor, angularDrag);
        PhysicsSdk::SetGravityDisabled(actor, useGravity == 0);
        PhysicsSdk::SetKinematic(actor, isKinematic != 0);
    }
    if (wantInScene) {
        // The actor enters the scene after its pose, mass and flags are in place, so no step sees
        // it half set up.
        PhysicsSdk::AddActor(Physics3D::GetScene(), actor);
        // The contact report bits live in the shapes' filter data, so they are written again for
        // the shapes on this actor.
        if (Entity* entity = GetEntity())
            OnMessageInterestChanged(entity->GetComponentFlags());
    }
    // Scene membership is part of the test for having an interpolation record, and ReleaseActor
    // has deleted the old one, so the record is settled again here.
    UpdateInterpolation();
}

void RigidBody3D::ReleaseActor(bool moveColliders)
{
    if (actor != nullptr) {
        // The manager drops the pairs it holds for this body while the actor and its shapes still
        // exist.
        if (PhysicsManager* manager = PhysicsManager::Get())
            manager->ForgetBodyPairs(*this);
        DynamicArray<Collider*> colliders(LabelTempThread);
        // The wheels leave the vehicle first: it moves this actor, and the last of them
        // releases it.
        VehiclesInterface* vehicles = GetVehiclesInterface();
        // Each round looks for the first wheel that still has a collider and releases it, then
        // starts again from index 0 because the release may shorten the wheel list. Finding none
        // ends the loop, so a vehicle without wheel colliders cannot make it run forever.
        while (vehicle != nullptr && vehicles != nullptr) {
            Collider* wheel = nullptr;
            for (int32_t i = 0; i < PhysicsSdk::GetVehicleWheelCount(vehicle) && wheel == nullptr; ++i)
                wheel = static_cast<Collider*>(vehicles->GetWheelCollider(vehicle, i));
            if (wheel == nullptr)
                break;
            colliders.PushBack(wheel);
            wheel->ReleaseShape();
        }
        // The remaining colliders join the same list as the wheels, so both kinds can be created
        // again below.
        ForEachActorCollider(actor, [&](Collider& collider) {
            colliders.PushBack(&collider);
            collider.ReleaseShape();
        });
        PhysicsSdk::ReleaseActor(actor);
        actor = nullptr;
        if (moveColliders)
            for (Collider* collider : colliders) {
                // A collider on an inactive entity, or one that is disabled, should have no shape,
                // so it is not created again.
                Entity* entity = collider->GetEntity();
                if (entity != nullptr && entity->IsActive() && collider->GetEnabled())
                    collider->Create(this);
            }
        if (interpolationRecord != nullptr) {
            interpolationRecord->link.Unlink();
            DeleteLabelled(interpolationRecord, LabelNewDelete);
            interpolationRecord = nullptr;
        }
        // The applied copies catch up with the requested values, so a later setter call with the
        // same value returns early.
        appliedCollisionDetectionMode = collisionDetectionMode;
        appliedDetectCollisions = detectCollisions;
    }
    // This runs even without an actor. A caller that wants the body listed with the manager has to
    // link it again afterwards, as OnLoaded does.
    managerLink.Unlink();
}

// Lets const getters finish a mass update that was put off. The object changes, but only in values
// derived from its shapes and settings, which is why the const cast is used.
void RigidBody3D::FlushMassUpdate() const
{
    if (massUpdatePending != 0)
        const_cast<RigidBody3D*>(this)->UpdateMassDistribution();
}

void RigidBody3D::UpdateMassDistribution()
{
    // The flag is cleared first, so a flushing call made while this runs does not enter it again.
    massUpdatePending = 0;
    if (actor == nullptr)
        return;
    // A kinematic body gets its mass and nothing more. SetKinematic calls this method again after
    // a switch, and the full calculation happens then.
    if (isKinematic != 0) {
        PhysicsSdk::SetMass(actor, mass);
        return;
    }
    // With both the centre and the inertia set by hand there is nothing to derive, so the stored
    // values stay as they are.
    if (automaticInertia == 0 && automaticCenterOfMass == 0) {
        UpdateVehicleMass();
        return;
    }
    bool hasSolid = false;
    // Triggers do not count as matter: one non-trigger collider is enough for the shapes to decide
    // the distribution.
    ForEachActorCollider(actor, [&](Collider& collider) { hasSolid = hasSolid || !collider.GetTrigger(); });
    if (hasSolid) {
        // The SDK call below overwrites both the centre-of-mass pose and the inertia, so the
        // values set by hand are saved first.
        const Pose saved = PhysicsSdk::GetCenterOfMassPose(actor);
        const Vec3 savedInertia = PhysicsSdk::GetMassSpaceInertia(actor);
        // A null centre lets the SDK place it from the shapes. Otherwise the saved position is
        // passed and the inertia is computed about that point.
        PhysicsSdk::SetMassAndUpdateInertia(actor, mass, automaticCenterOfMass != 0 ? nullptr : &saved.p);
        if (automaticInertia == 0) {
            // A manual tensor consists of its axes and its values, so the rotation and the inertia
            // are put back while the position just settled is kept.
            Pose computed = PhysicsSdk::GetCenterOfMassPose(actor);
            computed.q = saved.q;
            PhysicsSdk::SetCenterOfMassPose(actor, computed);
            PhysicsSdk::SetMassSpaceInertia(actor, savedInertia);
        }
    } else {
        // With no solid shape there is no volume to measure: an automatic centre goes to the
        // actor's origin and an automatic tensor gets one fixed value on all three axes.
        if (automaticCenterOfMass != 0) {
            Pose pose = PhysicsSdk::GetCenterOfMassPose(actor);
            pose.p = Vec3{};
            PhysicsSdk::SetCenterOfMassPose(actor, pose);
        }
        if (automaticInertia != 0) {
            PhysicsSdk::SetMass(actor, mass);
            const float i = Physics3DConstants::TriggerBodyInertia;
            PhysicsSdk::SetMassSpaceInertia(actor, Vec3{i, i, i});
        }
    }
    // Freezing a rotation works by zeroing inertia components, and the calculation above may have
    // filled them again, so the constraints are applied after it.
    if (constraints != 0)
        ApplyConstraints();
    UpdateVehicleMass();
}

void RigidBody3D::UpdateVehicleMass()
{
    if (vehicle != nullptr)
        if (VehiclesInterface* vehicles = GetVehiclesInterface())
            vehicles->SetVehicleMass(vehicle, mass);
}

// An index of -1 means the body has no vehicle entry to mark.
void RigidBody3D::MarkVehicleDirty()
{
    if (vehicleIndex != -1)
        if (VehiclesInterface* vehicles = GetVehiclesInterface())
            vehicles->MarkDirty(vehicleIndex);
}

// Shifts firstBit by one, two and three for x, y and z. A firstBit of 1 therefore tests bits 2, 4
// and 8, the position freezes, and a firstBit of 8 tests 16, 32 and 64, the rotation freezes.
Vector3f RigidBody3D::ZeroFrozen(const Vector3f& v, int32_t firstBit) const
{
    Vector3f out = v;
    if ((constraints & (firstBit << 1)) != 0)
        out.x = 0.0f;
    if ((constraints & (firstBit << 2)) != 0)
        out.y = 0.0f;
    if ((constraints & (firstBit << 3)) != 0)
        out.z = 0.0f;
    return out;
}

// Position freezing acts on the world centre of mass and not on the actor's origin. A frozen axis
// takes the place the centre would have if the actor stood at the transform; free axes keep the
// actor's own.
void RigidBody3D::ApplyConstraints()
{
    Transform* transform = GetOwnTransform();
    if (actor == nullptr || transform == nullptr)
        return;
    const Pose com = PhysicsSdk::GetCenterOfMassPose(actor);
    const Quaternionf qc = FromSdk(com.q);
    const Vector3f pc = FromSdk(com.p);
    Vector3f pT;
    Quaternionf qT;
    transform->GetPositionAndRotation(pT, qT);
    const Pose global = PhysicsSdk::GetGlobalPose(actor);
    const Quaternionf qA = FromSdk(global.q);
    const Vector3f pA = FromSdk(global.p);
    Vector3f cA = pA + Quaternionf::RotateVector(qA, pc);
    const Vector3f cT = pT + Quaternionf::RotateVector(qT, pc);
    // The inertia components belong to the centre-of-mass frame, so spins are compared with them
    // in that frame: the actor's rotation times the centre-of-mass rotation.
    const Quaternionf qI = qA * qc;
    Vector3f v = FromSdk(PhysicsSdk::GetLinearVelocity(actor));
    const bool kinematic = isKinematic != 0;
    // Example without rotation: local centre (0,1,0), actor at (2,5,0), transform at the origin.
    // The centres are (2,6,0) and (0,1,0); freezing x gives (0,6,0), and the actor ends at
    // (0,5,0).
    if ((constraints & BodyConstraints::FreezePositionX) != 0) { cA.x = cT.x; v.x = 0.0f; }
    if ((constraints & BodyConstraints::FreezePositionY) != 0) { cA.y = cT.y; v.y = 0.0f; }
    if ((constraints & BodyConstraints::FreezePositionZ) != 0) { cA.z = cT.z; v.z = 0.0f; }
    if (!kinematic)
        PhysicsSdk::SetLinearVelocity(actor, ToSdk(v), false);
    if ((constraints & BodyConstraints::FreezeRotation) != 0) {
        const Vector3f w = FromSdk(PhysicsSdk::GetAngularVelocity(actor));
        Vector3f wL = Quaternionf::RotateVector(Conjugate(qI), w);
        Vec3 inertia = PhysicsSdk::GetMassSpaceInertia(actor);
        bool changed = false;
        float* components[3] = {&inertia.x, &inertia.y, &inertia.z};
        float* spins[3] = {&wL.x, &wL.y, &wL.z};
        for (int axis = 0; axis < 3; ++axis) {
            // A component that is already zero is skipped, so running this again on a frozen body
            // changes nothing and leaves its spin alone.
            if ((constraints & (BodyConstraints::FreezeRotationX << axis)) != 0 && *components[axis] > 0.0f) {
                *components[axis] = 0.0f;
                *spins[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed) {
            PhysicsSdk::SetMassSpaceInertia(actor, inertia);
            // The spin was edited in the inertia frame and is turned back to world space.
            // Kinematic bodies are left out, as with the linear velocity above.
            if (!kinematic)
                PhysicsSdk::SetAngularVelocity(actor, ToSdk(Quaternionf::RotateVector(qI, wL)), true);
        }
    }
    // Undoes the centre-of-mass offset: the rotation comes back to the actor's own, and the origin
    // is placed so that the centre lands on the adjusted point.
    const Quaternionf qN = qI * Conjugate(qc);
    const Vector3f pN = cA - Quaternionf::RotateVector(qN, pc);
    PhysicsSdk::SetGlobalPose(actor, Pose{ToSdk(qN), ToSdk(pN)}, false);
}

void RigidBody3D::SyncActorToTransform()
{
    Transform* transform = GetOwnTransform();
    if (actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const Pose pose{ToSdk(rotation), ToSdk(position)};
    if (isKinematic != 0) {
        // A kinematic body gets the pose as its target as well as its present pose, so an older
        // pending target cannot pull it away in the next step.
        if (IsInScene())
            PhysicsSdk::SetKinematicTarget(actor, pose);
        poseFromTransformFlags |= PoseFromTransform;
    }
    PhysicsSdk::SetGlobalPose(actor, pose, true);
}

void RigidBody3D::OnTransformChanged(uint32_t bits)
{
    Transform* transform = GetOwnTransform();
    if (actor == nullptr || transform == nullptr)
        return;
    const PhysicsManager* manager = PhysicsManager::Get();
    // While the manager has transform messages switched off, an awake dynamic body ignores the
    // change. Kinematic and sleeping bodies still follow their transform.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && isKinematic == 0 &&
        !PhysicsSdk::IsSleeping(actor))
        return;
    Pose pose = PhysicsSdk::GetGlobalPose(actor);
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const bool moved = (bits & TransformBits::Position) != 0;
    const bool turned = (bits & TransformBits::Rotation) != 0;
    // A scale change, or position and rotation together, takes the full transform pose. A move
    // alone keeps the actor's rotation and a turn alone keeps its position, so the untouched half
    // of the simulated pose survives.
    const bool whole = (bits & TransformBits::Scale) != 0 || (moved && turned);
    if (whole || moved)
        pose.p = ToSdk(position);
    if (whole || turned)
        pose.q = ToSdk(rotation);
    if (!whole && !moved && !turned)
        return;
    if (isKinematic != 0) {
        // With bit 64 set, the immediate jump is left out and the body reaches the pose through
        // its kinematic target.
        if ((bits & 64u) == 0)
            PhysicsSdk::SetGlobalPose(actor, pose, true);
        if (IsInScene())
            PhysicsSdk::SetKinematicTarget(actor, pose);
        poseFromTransformFlags |= PoseFromTransform;
    } else {
        PhysicsSdk::SetGlobalPose(actor, pose, true);
        // A transform write is a jump, so interpolation is told to start afresh and not to blend
        // from the old pose.
        if (interpolationRecord != nullptr)
            interpolationRecord->reset = 1;
    }
}

void RigidBody3D::OnEntityFlagsChanged(uint32_t flags)
{
    OnMessageInterestChanged(flags);
    if ((flags & Physics3DConstants::InterestTriggerStay) != 0)
        if (PhysicsManager* manager = PhysicsManager::Get())
            manager->RequeueBodyPairs(*this);
}

void RigidBody3D::OnMessageInterestChanged(uint32_t flags)
{
    if (actor == nullptr)
        return;
    const uint32_t report = ContactReportFlags(flags);
    const int32_t count = PhysicsSdk::GetShapeCount(actor);
    // Shapes are fetched eight at a time into a stack buffer, which avoids an allocation.
    // Rewriting filter data does not change the shape list, so indexing by first stays valid.
    for (int32_t first = 0; first < count; first += 8) {
        PhysicsSdk::Shape* batch[8];
        const int32_t written = PhysicsSdk::GetShapes(actor, batch, 8, first);
        for (int32_t i = 0; i < written; ++i) {
            PhysicsSdk::FilterData data = PhysicsSdk::GetSimulationFilterData(batch[i]);
            // The low byte is kept and everything above it is replaced by the report flags. For
            // example, 0x305 with a report of 0x2 becomes 0x05 | 0x200 = 0x205.
            data.word0 = (data.word0 & 0xFFu) | (report << 8);
            PhysicsSdk::SetSimulationFilterData(batch[i], data);
        }
    }
}

// Keeps one rule: a record exists exactly when the effective mode is non-zero, the body is in the
// scene and there is a manager. It can be called after any change to these, and repeated calls do
// nothing more.
void RigidBody3D::UpdateInterpolation()
{
    PhysicsManager* manager = PhysicsManager::Get();
    if (GetEffectiveInterpolation() != 0 && IsInScene() && manager != nullptr) {
        if (interpolationRecord == nullptr) {
            interpolationRecord = NewLabelled<InterpolationRecord>(LabelNewDelete);
            interpolationRecord->body = this;
            manager->LinkInterpolationRecord(*interpolationRecord);
        }
        return;
    }
    if (interpolationRecord != nullptr) {
        interpolationRecord->link.Unlink();
        DeleteLabelled(interpolationRecord, LabelNewDelete);
        interpolationRecord = nullptr;
    }
}

// ---- Settings --------------------------------------------------------------------------------

void RigidBody3D::SetMass(float value)
{
    mass = std::clamp(value, Physics3DConstants::MinMass, Physics3DConstants::MaxMass);
    // Clamping lets NaN through because its comparisons are all false. Here a value that is not
    // equal to itself is NaN and becomes the minimum mass.
    if (!(value == value))
        mass = Physics3DConstants::MinMass;
    if (actor == nullptr)
        return;
    if (automaticInertia != 0)
        UpdateMassDistribution();
    else
        PhysicsSdk::SetMass(actor, mass);
    UpdateVehicleMass();
}

float RigidBody3D::GetMass() const
{
    FlushMassUpdate();
    return actor != nullptr ? PhysicsSdk::GetMass(actor) : mass;
}

void RigidBody3D::SetDrag(float value)
{
    drag = value;
    if (actor != nullptr)
        PhysicsSdk::SetLinearDamping(actor, value);
}

float RigidBody3D::GetDrag() const { return actor != nullptr ? PhysicsSdk::GetLinearDamping(actor) : drag; }

void RigidBody3D::SetAngularDrag(float value)
{
    angularDrag = value;
    if (actor != nullptr)
        PhysicsSdk::SetAngularDamping(actor, value);
}

float RigidBody3D::GetAngularDrag() const
{
    return actor != nullptr ? PhysicsSdk::GetAngularDamping(actor) : angularDrag;
}

void RigidBody3D::SetUseGravity(bool value)
{
    if (actor != nullptr) {
        // A sleeping body would hang in the air after gravity comes on, so it is woken. The old
        // field value is needed for this test, which is why the field is written last.
        if (value && useGravity == 0)
            WakeActorIfAsleep(actor);
        PhysicsSdk::SetGravityDisabled(actor, !value);
    }
    useGravity = value ? 1 : 0;
}

bool RigidBody3D::GetUseGravity() const
{
    return actor != nullptr ? !PhysicsSdk::IsGravityDisabled(actor) : useGravity != 0;
}

void RigidBody3D::SetKinematic(bool value)
{
    // The field takes the new value before any shape is remade, and is read back from the actor at
    // the end.
    isKinematic = value ? 1 : 0;
    if (actor == nullptr || PhysicsSdk::IsKinematic(actor) == value)
        return;
    // Triangle-mesh shapes are allowed on kinematic actors only: they are made again on the
    // side of the switch where the actor takes them.
    DynamicArray<Collider*> linked(LabelTempThread);
    // The linked colliders are copied out first, because recreating a shape may change the list
    // being walked.
    linked.Reserve(32);
    meshColliders.ForEach([&](Collider& collider) { linked.PushBack(&collider); });
    auto recreate = [&] {
        if (inScene == 0)
            return;
        for (Collider* collider : linked) {
            Entity* entity = collider->GetEntity();
            if (entity != nullptr && entity->IsActive() && collider->GetEnabled())
                collider->RecreateShape();
        }
    };
    // Going dynamic, the mesh shapes are remade before the switch; going kinematic, after it. In
    // both directions the actor accepts triangle meshes only while it is kinematic.
    if (!value)
        recreate();
    PhysicsSdk::SetKinematic(actor, value);
    if (value)
        recreate();
    // The mass update returns early for kinematic bodies, so one that has just become dynamic
    // needs its inertia worked out now.
    UpdateInterpolation();
    UpdateMassDistribution();
    isKinematic = PhysicsSdk::IsKinematic(actor) ? 1 : 0;
    poseFromTransformFlags &= ~PoseFromTransform;
    if (isKinematic == 0)
        WakeActorIfAsleep(actor);
}

void RigidBody3D::SetConstraints(int32_t value)
{
    if (value == constraints)
        return;
    // Wakes the body only when a freeze is lifted, since it may now be able to move. Going from 6
    // to 2 clears bit 4 and wakes it; going from 2 to 6 clears nothing.
    if ((constraints & ~value) != 0 && actor != nullptr)
        WakeActorIfAsleep(actor);
    constraints = value;
    // With automatic inertia on a dynamic body, this refills the components of released axes and
    // then zeroes those still frozen.
    UpdateMassDistribution();
}

void RigidBody3D::SetFreezeRotation(bool value)
{
    SetConstraints(value ? (constraints | BodyConstraints::FreezeRotation)
                         : (constraints & ~BodyConstraints::FreezeRotation));
}

int32_t RigidBody3D::GetEffectiveCollisionDetectionMode() const
{
    // A stored mode outside 0 to 2 is read as 0, while the field keeps what was set.
    return collisionDetectionMode >= 0 && collisionDetectionMode <= 2 ? collisionDetectionMode : 0;
}

void RigidBody3D::RecreateActorShapes()
{
    ForEachActorCollider(actor, [](Collider& collider) { collider.RecreateShape(); });
}

void RigidBody3D::SetCollisionDetectionMode(int32_t mode)
{
    // The test is against the applied mode and not the requested one, which lets OnLoaded force a
    // pass. The shapes are remade because they take up the setting when they are created.
    if (mode == appliedCollisionDetectionMode)
        return;
    collisionDetectionMode = appliedCollisionDetectionMode = mode;
    RecreateActorShapes();
}

void RigidBody3D::SetDetectCollisions(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (byte == appliedDetectCollisions)
        return;
    detectCollisions = appliedDetectCollisions = byte;
    RecreateActorShapes();
}

void RigidBody3D::SetInterpolation(uint8_t value)
{
    interpolation = value;
    UpdateInterpolation();
}

Vector3f RigidBody3D::GetCenterOfMass() const
{
    FlushMassUpdate();
    return actor != nullptr ? FromSdk(PhysicsSdk::GetCenterOfMassPose(actor).p) : Vector3f{0.0f, 0.0f, 0.0f};
}

// The position is in the actor's local space. It turns off the automatic centre, and the following
// update derives an automatic inertia about the new point.
void RigidBody3D::SetCenterOfMass(const Vector3f& position)
{
    automaticCenterOfMass = 0;
    if (actor == nullptr)
        return;
    Pose pose = PhysicsSdk::GetCenterOfMassPose(actor);
    pose.p = ToSdk(position);
    PhysicsSdk::SetCenterOfMassPose(actor, pose);
    UpdateMassDistribution();
    UpdateVehicleMass();
}

void RigidBody3D::ResetCenterOfMass()
{
    automaticCenterOfMass = 1;
    UpdateMassDistribution();
}

Vector3f RigidBody3D::GetWorldCenterOfMass() const
{
    if (actor == nullptr)
        return Vector3f{0.0f, 0.0f, 0.0f};
    const Pose pose = PhysicsSdk::GetGlobalPose(actor);
    // The centre is stored relative to the actor, so it is turned by the actor's rotation and
    // added to its position. GetCenterOfMass also flushes a pending mass update.
    return FromSdk(pose.p) + Quaternionf::RotateVector(FromSdk(pose.q), GetCenterOfMass());
}

Vector3f RigidBody3D::GetInertiaTensor() const
{
    FlushMassUpdate();
    return actor != nullptr ? FromSdk(PhysicsSdk::GetMassSpaceInertia(actor)) : Vector3f{1.0f, 1.0f, 1.0f};
}

void RigidBody3D::SetInertiaTensor(const Vector3f& inertia)
{
    automaticInertia = 0;
    const float bound = Physics3DConstants::MinInertia;
    // Written as a negated "all greater", so a NaN component is reported as well as one that is
    // zero, negative or too small.
    if (!(inertia.x > bound && inertia.y > bound && inertia.z > bound)) {
        Report("The inertia tensor must have every component greater than 0", 0, __FILE__, __LINE__,
               ReportMode::Error, GetInstanceId(), 0, 0);
        return;
    }
    if (actor != nullptr)
        PhysicsSdk::SetMassSpaceInertia(actor, ToSdk(inertia));
}

Quaternionf RigidBody3D::GetInertiaTensorRotation() const
{
    FlushMassUpdate();
    return actor != nullptr ? FromSdk(PhysicsSdk::GetCenterOfMassPose(actor).q) : Quaternionf::Identity();
}

// The rotation tells which way the tensor's axes point. It shares one SDK pose with the centre of
// mass, so the pose is read, its rotation replaced, and the whole written back.
void RigidBody3D::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    automaticInertia = 0;
    if (actor == nullptr)
        return;
    Pose pose = PhysicsSdk::GetCenterOfMassPose(actor);
    pose.q = ToSdk(rotation);
    PhysicsSdk::SetCenterOfMassPose(actor, pose);
    UpdateVehicleMass();
}

void RigidBody3D::ResetInertiaTensor()
{
    automaticInertia = 1;
    UpdateMassDistribution();
}

void RigidBody3D::SetDensity(float density)
{
    if (actor != nullptr)
        PhysicsSdk::UpdateMassAndInertiaFromDensity(actor, density);
}

Vector3f RigidBody3D::GetVelocity() const
{
    return actor != nullptr ? FromSdk(PhysicsSdk::GetLinearVelocity(actor)) : Vector3f{0.0f, 0.0f, 0.0f};
}

void RigidBody3D::SetVelocity(const Vector3f& velocity)
{
    // Frozen position axes are zeroed on the way in, so a caller cannot push the body along them
    // by setting a velocity.
    if (actor != nullptr)
        PhysicsSdk::SetLinearVelocity(actor, ToSdk(ZeroFrozen(velocity, 1)), true);
}

Vector3f RigidBody3D::GetAngularVelocity() const
{
    return actor != nullptr ? FromSdk(PhysicsSdk::GetAngularVelocity(actor)) : Vector3f{0.0f, 0.0f, 0.0f};
}

void RigidBody3D::SetAngularVelocity(const Vector3f& velocity)
{
    if (actor != nullptr)
        PhysicsSdk::SetAngularVelocity(actor, ToSdk(ZeroFrozen(velocity, 8)), true);
}

void RigidBody3D::SetMaxAngularVelocity(float value)
{
    if (actor != nullptr)
        PhysicsSdk::SetMaxAngularVelocity(actor, value);
}

float RigidBody3D::GetMaxAngularVelocity() const
{
    return actor != nullptr ? PhysicsSdk::GetMaxAngularVelocity(actor) : Physics3DConstants::DefaultMaxAngularVelocity;
}

void RigidBody3D::SetSolverIterations(int32_t count)
{
    if (actor == nullptr)
        return;
    int32_t position = 0, velocity = 0;
    // The SDK sets both iteration counts in one call, so the present velocity count is read and
    // written back unchanged.
    PhysicsSdk::GetSolverIterations(actor, position, velocity);
    PhysicsSdk::SetSolverIterations(actor, ClampIterations(count), velocity);
}

void RigidBody3D::SetSolverVelocityIterations(int32_t count)
{
    if (actor == nullptr)
        return;
    int32_t position = 0, velocity = 0;
    PhysicsSdk::GetSolverIterations(actor, position, velocity);
    PhysicsSdk::SetSolverIterations(actor, position, ClampIterations(count));
}

int32_t RigidBody3D::GetSolverIterations() const
{
    int32_t position = 0, velocity = 0;
    if (actor != nullptr)
        PhysicsSdk::GetSolverIterations(actor, position, velocity);
    return position;
}

int32_t RigidBody3D::GetSolverVelocityIterations() const
{
    int32_t position = 0, velocity = 0;
    if (actor != nullptr)
        PhysicsSdk::GetSolverIterations(actor, position, velocity);
    return velocity;
}

void RigidBody3D::SetSleepThreshold(float value)
{
    if (actor != nullptr)
        PhysicsSdk::SetSleepThreshold(actor, value);
}

float RigidBody3D::GetSleepThreshold() const { return actor != nullptr ? PhysicsSdk::GetSleepThreshold(actor) : 0.0f; }

void RigidBody3D::SetContactReportThreshold(float value)
{
    if (actor != nullptr)
        PhysicsSdk::SetContactReportThreshold(actor, value);
}

float RigidBody3D::GetContactReportThreshold() const
{
    return actor != nullptr ? PhysicsSdk::GetContactReportThreshold(actor) : 0.0f;
}

bool RigidBody3D::IsSleeping() const { return actor != nullptr && PhysicsSdk::IsSleeping(actor); }

void RigidBody3D::Sleep()
{
    if (actor != nullptr)
        PhysicsSdk::PutToSleep(actor);
}

// Shares the guard of the helper, so the call has no effect on a body that is kinematic, outside
// the scene or already awake.
void RigidBody3D::WakeUp() { WakeActorIfAsleep(actor); }

// ---- Poses and forces ------------------------------------------------------------------------

Vector3f RigidBody3D::GetPosition() const
{
    return actor != nullptr ? FromSdk(PhysicsSdk::GetGlobalPose(actor).p) : Vector3f{0.0f, 0.0f, 0.0f};
}

Quaternionf RigidBody3D::GetRotation() const
{
    return actor != nullptr ? FromSdk(PhysicsSdk::GetGlobalPose(actor).q) : Quaternionf::Identity();
}

// Jumps to the position at once, unlike MovePosition, which for a kinematic body sets a target for
// the step to reach.
void RigidBody3D::SetPosition(const Vector3f& position)
{
    if (actor == nullptr)
        return;
    Pose pose = PhysicsSdk::GetGlobalPose(actor);
    pose.p = ToSdk(position);
    if (isKinematic != 0) {
        if (IsInScene()) {
            Pose target = pose;
            // A pending target keeps its rotation and has just its position replaced, so a
            // MoveRotation made before this call is not lost.
            if (PhysicsSdk::GetKinematicTarget(actor, target))
                target.p = pose.p;
            PhysicsSdk::SetKinematicTarget(actor, target);
        }
        poseFromTransformFlags &= ~PoseFromTransform;
    } else if (interpolationRecord != nullptr) {
        // Interpolation restarts at the new place and does not slide the body across the jump.
        interpolationRecord->reset = 1;
    }
    PhysicsSdk::SetGlobalPose(actor, pose, true);
}

void RigidBody3D::SetRotation(const Quaternionf& rotation)
{
    // The rotation is checked before the actor, so a bad value is reported even when the body has
    // no actor.
    if (!IsUnitRotation(rotation)) {
        Report("The rotation must be finite and of unit length", 0, __FILE__, __LINE__, ReportMode::Error,
               GetInstanceId(), 0, 0);
        return;
    }
    if (actor == nullptr)
        return;
    Pose pose = PhysicsSdk::GetGlobalPose(actor);
    pose.q = ToSdk(rotation);
    if (isKinematic != 0) {
        if (IsInScene()) {
            Pose target = pose;
            if (PhysicsSdk::GetKinematicTarget(actor, target))
                target.q = pose.q;
            PhysicsSdk::SetKinematicTarget(actor, target);
        }
        poseFromTransformFlags &= ~PoseFromTransform;
    } else if (interpolationRecord != nullptr) {
        interpolationRecord->reset = 1;
    }
    PhysicsSdk::SetGlobalPose(actor, pose, true);
}

void RigidBody3D::MovePosition(const Vector3f& position)
{
    if (actor == nullptr)
        return;
    Pose pose = PhysicsSdk::GetGlobalPose(actor);
    if (isKinematic != 0) {
        if (IsInScene()) {
            // Starts from a pending target if there is one, so that MovePosition and MoveRotation
            // in the same step add up to one target.
            PhysicsSdk::GetKinematicTarget(actor, pose);
            pose.p = ToSdk(position);
            PhysicsSdk::SetKinematicTarget(actor, pose);
        }
        poseFromTransformFlags &= ~PoseFromTransform;
        return;
    }
    // A dynamic body has no kinematic target, so it is placed directly. The interpolation record
    // is not reset here, unlike in SetPosition.
    pose.p = ToSdk(position);
    PhysicsSdk::SetGlobalPose(actor, pose, true);
}

void RigidBody3D::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUnitRotation(rotation)) {
        Report("The rotation must be finite and of unit length", 0, __FILE__, __LINE__, ReportMode::Error,
               GetInstanceId(), 0, 0);
        return;
    }
    if (actor == nullptr)
        return;
    Pose pose = PhysicsSdk::GetGlobalPose(actor);
    if (isKinematic != 0) {
        if (IsInScene()) {
            PhysicsSdk::GetKinematicTarget(actor, pose);
            pose.q = ToSdk(rotation);
            PhysicsSdk::SetKinematicTarget(actor, pose);
        }
        poseFromTransformFlags &= ~PoseFromTransform;
        return;
    }
    pose.q = ToSdk(rotation);
    PhysicsSdk::SetGlobalPose(actor, pose, true);
}

// Pairs with ScaledForce, which has already multiplied by the mass. At mass 2, a velocity change
// of 3 is sent as an impulse of 6, which changes the velocity by 3.
PhysicsSdk::ForceMode RigidBody3D::ForceModeOf(ForceKind mode)
{
    switch (mode) {
    case ForceKind::Impulse:
    case ForceKind::VelocityChange: return PhysicsSdk::ForceMode::Impulse;
    default: return PhysicsSdk::ForceMode::Force;
    }
}

// Torques are passed on unscaled, because their effect depends on the inertia tensor and not on
// the mass. Each kind therefore maps to the SDK mode of the same name.
PhysicsSdk::ForceMode RigidBody3D::TorqueModeOf(ForceKind mode)
{
    switch (mode) {
    case ForceKind::Impulse: return PhysicsSdk::ForceMode::Impulse;
    case ForceKind::VelocityChange: return PhysicsSdk::ForceMode::VelocityChange;
    case ForceKind::Acceleration: return PhysicsSdk::ForceMode::Acceleration;
    default: return PhysicsSdk::ForceMode::Force;
    }
}

// Common gate of the force and torque calls. It first brings the mass up to date, then refuses
// bodies outside the scene, zero vectors and kinematic actors. A zero vector would otherwise wake
// the body for nothing.
bool RigidBody3D::CanAddForce(const Vector3f& vector) const
{
    FlushMassUpdate();
    return IsInScene() && !(vector.x == 0.0f && vector.y == 0.0f && vector.z == 0.0f) &&
           !PhysicsSdk::IsKinematic(actor);
}

namespace {

// Velocity changes become impulses and accelerations forces, both of vector x mass.
Vector3f ScaledForce(const Vector3f& force, ForceKind mode, float mass)
{
    return mode == ForceKind::VelocityChange || mode == ForceKind::Acceleration ? force * mass : force;
}

}  // namespace

void RigidBody3D::AddForce(const Vector3f& force, ForceKind mode)
{
    if (!CanAddForce(force))
        return;
    PhysicsSdk::AddForce(actor, ToSdk(ScaledForce(force, mode, mass)), ForceModeOf(mode), true);
}

void RigidBody3D::AddRelativeForce(const Vector3f& force, ForceKind mode)
{
    if (!CanAddForce(force))
        return;
    // Applied at the local centre of mass, so the force moves the body without making it spin.
    PhysicsSdk::AddLocalForceAtLocalPosition(actor, ToSdk(ScaledForce(force, mode, mass)),
                                             PhysicsSdk::GetCenterOfMassPose(actor).p, ForceModeOf(mode), true);
}

void RigidBody3D::AddForceAtPosition(const Vector3f& force, const Vector3f& position, ForceKind mode)
{
    if (!CanAddForce(force))
        return;
    PhysicsSdk::AddForceAtPosition(actor, ToSdk(ScaledForce(force, mode, mass)), ToSdk(position), ForceModeOf(mode),
                                   true);
}

void RigidBody3D::AddTorque(const Vector3f& torque, ForceKind mode)
{
    if (!CanAddForce(torque))
        return;
    PhysicsSdk::AddTorque(actor, ToSdk(torque), TorqueModeOf(mode), true);
}

void RigidBody3D::AddRelativeTorque(const Vector3f& torque, ForceKind mode)
{
    if (!CanAddForce(torque))
        return;
    // Turns the torque from the body's frame into world space and leaves the rest to AddTorque.
    const Quaternionf rotation = FromSdk(PhysicsSdk::GetGlobalPose(actor).q);
    AddTorque(Quaternionf::RotateVector(rotation, torque), mode);
}

Vector3f RigidBody3D::GetPointVelocity(const Vector3f& point) const
{
    return actor != nullptr ? FromSdk(PhysicsSdk::GetVelocityAtPosition(actor, ToSdk(point)))
                            : Vector3f{0.0f, 0.0f, 0.0f};
}

Vector3f RigidBody3D::GetLocalPointVelocity(const Vector3f& point) const
{
    return GetPointVelocity(GetPosition() + point);
}

namespace {

// A point already inside the box comes back unchanged. For a box from 0 to 1 on each axis, (3,
// 0.5, 0.5) gives (1, 0.5, 0.5).
Vector3f ClosestInBox(const Vector3f& p, const PhysicsSdk::Vec3& low, const PhysicsSdk::Vec3& high)
{
    return Vector3f{std::clamp(p.x, low.x, high.x), std::clamp(p.y, low.y, high.y), std::clamp(p.z, low.z, high.z)};
}

}  // namespace

void RigidBody3D::NearestPointOnBounds(const Vector3f& p, Vector3f& closest, float& squaredDistance) const
{
    const int32_t count = actor != nullptr ? PhysicsSdk::GetShapeCount(actor) : 0;
    // Without shapes the centre of mass stands in for the bounds, and without an actor that is the
    // world origin.
    if (count == 0) {
        closest = GetWorldCenterOfMass();
        squaredDistance = SqrMagnitude(closest - p);
        return;
    }
    const Pose actorPose = PhysicsSdk::GetGlobalPose(actor);
    const Quaternionf actorRotation = FromSdk(actorPose.q);
    // A negative value marks that no shape has been measured yet, since a squared distance is
    // never below zero.
    squaredDistance = -1.0f;
    for (int32_t first = 0; first < count; first += 8) {
        PhysicsSdk::Shape* batch[8];
        const int32_t written = PhysicsSdk::GetShapes(actor, batch, 8, first);
        for (int32_t i = 0; i < written; ++i) {
            const Pose local = PhysicsSdk::GetLocalPose(batch[i]);
            // Puts the shape's local pose on top of the actor's, because the bounds are computed
            // in world space.
            const Pose world{ToSdk(actorRotation * FromSdk(local.q)),
                             ToSdk(FromSdk(actorPose.p) + Quaternionf::RotateVector(actorRotation, FromSdk(local.p)))};
            PhysicsSdk::Vec3 low, high;
            PhysicsSdk::ComputeBounds(PhysicsSdk::GetGeometry(batch[i]), world,
                                      Physics3DConstants::BodyBoundsInflation, low, high);
            // The nearest point lies on a shape's axis-aligned box, so for a round or turned shape
            // it may lie off the real surface.
            const Vector3f point = ClosestInBox(p, low, high);
            const float distance = SqrMagnitude(point - p);
            if (squaredDistance < 0.0f || distance < squaredDistance) {
                squaredDistance = distance;
                closest = point;
            }
        }
    }
}

void RigidBody3D::AddBlastForce(float force, const Vector3f& center, float radius, float upwardsModifier,
                                ForceKind mode)
{
    if (!IsInScene())
        return;
    const float epsilon = Physics3DConstants::BlastEpsilon;
    // Lowering the centre for the direction alone makes the blast lift bodies: with the centre at
    // height 2 and a modifier of 1, the push comes from height 1.
    const Vector3f lowered{center.x, center.y - upwardsModifier, center.z};
    Vector3f closest;
    float squaredDistance = 0.0f;
    NearestPointOnBounds(center, closest, squaredDistance);
    if (upwardsModifier != 0.0f) {
        // The second query replaces the point where the force acts, but its distance is dropped,
        // so the falloff still follows the true centre.
        float ignored = 0.0f;
        NearestPointOnBounds(lowered, closest, ignored);
    }
    // Falls in a straight line from 1 at the centre to 0 at the radius. At distance 4 with radius
    // 10 the factor is 0.6, so a force of 100 becomes 60. A radius near zero means full force at
    // any distance.
    const float falloff =
        radius > epsilon ? 1.0f - std::clamp(std::sqrt(squaredDistance) / radius, 0.0f, 1.0f) : 1.0f;
    Vector3f direction = closest - lowered;
    if (Magnitude(direction) > epsilon) {
        direction = Normalize(direction);
    } else {
        // The lowered centre lies on or within the bounds, so there is no direction to normalise.
        // The push then goes towards the centre of mass, or straight up if that coincides too.
        direction = GetWorldCenterOfMass() - lowered;
        if (!(Magnitude(direction) > epsilon))
            direction = Vector3f{0.0f, 1.0f, 0.0f};
    }
    // Beyond the radius the falloff is 0, and the resulting zero vector is refused by CanAddForce,
    // so distant bodies are not woken.
    AddForceAtPosition(direction * (falloff * force), closest, mode);
}

// ---- Sweeps --------------------------------------------------------------------------------------

namespace {

// Layers beyond the matrix sweep against everything but layer 2.
constexpr uint32_t SweepMaskBeyondMatrix = 0xFFFFFFFBu;

uint32_t SweepLayerMask(const Entity* entity, const PhysicsManager& manager)
{
    // A body without an entity sweeps as layer 0. The range check keeps the matrix lookup within
    // its table.
    const int32_t layer = entity != nullptr ? static_cast<int32_t>(entity->GetLayer()) : 0;
    return layer >= 0 && layer < Physics3DConstants::LayerCount ? manager.GetLayerMask(layer) : SweepMaskBeyondMatrix;
}

}  // namespace

bool RigidBody3D::SweepTest(const Vector3f& direction, float maxDistance, int32_t triggerMode, RayHitRecord& hit) const
{
    // Without a manager or an actor the answer is false and the caller's hit record is left as it
    // was.
    PhysicsManager* manager = PhysicsManager::Get();
    if (manager == nullptr || actor == nullptr)
        return false;
    return manager->GetQuery().SweepBodyClosest(actor, direction, maxDistance, hit,
                                                SweepLayerMask(GetEntity(), *manager), triggerMode);
}

const PhysicsQuery::HitList& RigidBody3D::SweepTestEveryHit(const Vector3f& direction, float maxDistance,
                                                            int32_t triggerMode) const
{
    // The method returns a reference, so the empty result has to outlive the call, which a static
    // list does.
    static const PhysicsQuery::HitList none;
    PhysicsManager* manager = PhysicsManager::Get();
    if (manager == nullptr)
        return none;
    return manager->GetQuery().SweepBodyEveryHit(actor, direction, maxDistance, SweepLayerMask(GetEntity(), *manager),
                                                 triggerMode);
}
